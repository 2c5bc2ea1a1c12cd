// Fakes of what an HTTP transaction talks to, for driving it without a socket or an engine: the
// service's step context, the browser and an origin the test answers for.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/http/HttpBrowser.h"
#include "engine/http/HttpOrigin.h"
#include "engine/http/HttpResponder.h"
#include "engine/http/HttpStepContext.h"
#include "engine/http/HttpTransaction.h"
#include "engine/services/TrafficTotals.h"
#include "shared/records/HttpHeaderText.h"
#include "shared/records/WWWProxy.h"

namespace test {

// The test plays the server by hand: Open stores the sink, and Connect, Answer, Relay, OpenTunnel
// and Close then push events into it. They use m_transaction without a check, so they are valid
// from Open until Release; IsBound tells whether that span is open.
class CFakeOrigin final : public IHttpOrigin {
  public:
    void Open(IHttpAnswerSink& transaction) override {
        m_transaction = &transaction;
        ++opened;
        // Header text and body are joined, so a test compares one string per opening. Body bytes
        // that come later through SendRequestBytes land in forwarded instead.
        requests.push_back(transaction.Request().text + transaction.Request().body);
    }
    void Resume() override { ++resumed; }
    void RelayRest() override { ++relayed; }
    void Finish(bool drop) override { finished.push_back(drop); }
    void Release() override { m_transaction = nullptr; }
    std::string PeerAddress() override { return "192.0.2.7"; }
    void SendRequestBytes(std::string_view bytes) override { forwarded.append(bytes); }
    bool TakesRequestBytes() const override { return takesBytes; }

    // The request went: the answer is awaited.
    void Connect() { m_transaction->OnOriginConnected(); }
    // Answer bytes as the socket reads them.
    void Answer(std::string_view bytes) {
        // OnAnswerBytes carries no data, so the bytes must be in the request's answer buffer
        // before the sink is told of them.
        m_transaction->Request().answer.append(bytes);
        m_transaction->OnAnswerBytes();
    }
    // Body bytes the kernel relay moved on its own, straight to `browser`.
    void Relay(std::string_view bytes, std::string& browser) {
        // The bytes go straight into the string, past CFakeBrowser::Send, so they do not count as
        // a sent piece; the transaction learns just how many there were.
        browser.append(bytes);
        m_transaction->OnBodyRelayed(static_cast<int64_t>(bytes.size()));
        // The pause comes after the count, so the transaction has these bytes on its books when it
        // hears that the relay stopped.
        m_transaction->OnRelayPaused();
    }
    void Close() { m_transaction->OnAnswerEnd(); }
    // A direct CONNECT's server answered the connect.
    void OpenTunnel() { m_transaction->OpenTunnel(); }
    bool IsBound() const { return m_transaction != nullptr; }
    // What the transaction tells its origin.
    bool WantsAnswerBytes() const { return m_transaction->WantsAnswerBytes(); }
    bool IsHeldBack() const { return m_transaction->HoldsBackAnswer(); }

    int opened = 0;
    int relayed = 0;  // the times the kernel relay was chosen
    int resumed = 0;  // the times the browser's drain asked for more
    // One entry per Finish call, holding its drop flag, so a test can check both how often and in
    // which way the origin was ended.
    std::vector<bool> finished;
    std::vector<std::string> requests;
    std::string forwarded;  // the request's bytes that followed it
    // What TakesRequestBytes reports. SendRequestBytes does not look at it and records its bytes
    // even when this is false.
    bool takesBytes = true;

  private:
    IHttpAnswerSink* m_transaction = nullptr;
};

// Keeps what the transaction sends in lists and counters, while the test sets open, pendingSend,
// pending and bodyLeft to choose what the browser reports back. ReadRequestBody merely counts the
// call: bodyLeft stays as it is until the test lowers it.
class CFakeBrowser final : public IHttpBrowser {
  public:
    void Send(std::string_view bytes, bool first) override {
        // An answer sent in three pieces raises answers by one, while received holds the three
        // joined.
        if (first) ++answers;
        received.append(bytes);
    }
    bool HasPendingSend() const override { return pendingSend; }
    bool IsOpen() const override { return open; }
    // A page is a whole answer, so it adds a completion as well; received and answers stay
    // untouched.
    void SendPage(int32_t status, const std::string& text, bool keepOpen) override {
        pages.emplace_back(status, text);
        completions.push_back(keepOpen);
    }
    void ReportError(const std::string& text, int32_t error, int32_t status) override {
        errors.push_back(text);
        // One error therefore shows up in errors, in pages and, as false, in completions. The
        // error number is not kept.
        SendPage(status, text, false);
    }
    void LogText(const std::string& text) override {}
    void NoteAnswer(int32_t status, int64_t length) override { noted.emplace_back(status, length); }
    void NoteAnswerBytes(int64_t count) override { answerBytes += count; }
    void OnAnswerComplete(bool keepOpen) override { completions.push_back(keepOpen); }
    // The exchange leaves pending empty, so a second call gives an empty string unless the test
    // has filled it again.
    std::string TakePending() override { return std::exchange(pending, {}); }
    void ResumeReading() override { ++resumed; }
    int64_t RequestBodyLeft() const override { return bodyLeft; }
    void ReadRequestBody() override { ++bodyAsked; }
    // The socket is ignored: the relay is accepted exactly while the browser counts as open.
    bool RelayFrom(CProxySocket&) override { return open; }
    void CallOffEnd() override {}
    void OnAnswerUnwanted() override {}

    bool open = true;
    bool pendingSend = false;
    int answers = 0;
    int resumed = 0;
    int64_t bodyLeft = 0;  // of the request's body, still with the browser
    int bodyAsked = 0;
    std::string received;
    std::string pending;
    std::vector<std::pair<int32_t, std::string>> pages;
    std::vector<std::string> errors;
    std::vector<std::pair<int32_t, int64_t>> noted;
    int64_t answerBytes = 0;
    // Filled by both SendPage and OnAnswerComplete in the order of the calls, so an answer ended
    // through both would show as two entries.
    std::vector<bool> completions;
};

// Answers a step's questions from public fields that the test fills in beforehand, and records the
// calls that would change something, such as audit events, bans and remembered addresses. Fields
// left alone give a service without cache, upstream proxies or bans.
class CFakeStepContext final : public IHttpStepContext {
  public:
    // Only a reference to the origin is kept, so the origin must outlive this context.
    explicit CFakeStepContext(IHttpOrigin& origin) : m_origin(origin) {}

    const CWWWProxy& Service() const override { return record; }
    HttpServiceSettings Settings() const override { return settings; }
    std::string ClientAddress() const override { return "10.0.0.5"; }
    uint32_t ConnectionId() const override { return 41; }
    std::string UserName() const override { return user; }
    bool LoginRequired() const override { return loginRequired; }
    LoginOutcome Login(const std::string& name, const std::string& password) override {
        // Both must match exactly. While the test leaves loginUser and loginPassword empty, an
        // empty name with an empty password logs in and anything else is refused.
        return name == loginUser && password == loginPassword ? LoginOutcome::loggedIn
                                                              : LoginOutcome::refused;
    }
    void Logout() override {}
    PasswordChange ChangePassword(const std::string&, const std::string&, const std::string&) override {
        return PasswordChange::refused;
    }
    bool IsAdministrator(const std::string&, const std::string&) const override { return false; }
    void GrantBannedBypass() override {}
    std::string OwnFolder(www::OwnHost) const override { return {}; }
    bool HasBannedBypass() const override { return bypass; }
    CSites* Sites() const override { return nullptr; }
    CFilters* AlwaysCheckFilters() const override { return nullptr; }
    void AuditEvent(uint32_t event, const std::string& text) override { audited.emplace_back(event, text); }
    void ResolveHost(const std::string& host, std::string& address, bool& banned) override {
        // A host that is not listed gives an empty address. The ban is looked up separately, so a
        // host can have an address and be banned at once.
        auto found = addresses.find(host);
        address = found == addresses.end() ? std::string() : found->second;
        banned = bannedHosts.count(host) > 0;
    }
    void RememberHostAddress(const std::string& host, const std::string& address) override {
        // The last address for a host wins. ResolveHost reads addresses and not this map, so
        // remembering does not change later lookups.
        remembered[host] = address;
    }
    UpstreamProxy Upstream(TargetKind kind) const override {
        auto found = upstreams.find(kind);
        return found == upstreams.end() ? UpstreamProxy{} : found->second;
    }
    bool IsOwnProxy(const std::string& address, UINT port) const override {
        // The key is the address, a colon and the decimal port: address "a" with port 8080 is
        // found as "a:8080".
        return ownProxies.count(address + ":" + std::to_string(port)) > 0;
    }
    // The port is ignored, so a listed address is out of reach on every port.
    bool MayReach(const std::string& address, UINT port) override { return unreachable.count(address) == 0; }
    CHttpCache* Cache() const override { return cache; }
    CTrafficTotals& Traffic() override { return traffic; }
    IHttpOrigin& TcpOrigin() override { return m_origin; }
    CSharedFetchTable* SharedFetches() const override { return sharedFetches; }
    SharedFetchPosts PostsForSharedFetch() const override { return posts; }
    ContentRule ContentRuleFor(const std::string&) const override { return contentRule; }
    ContentScanTools ScanTools() const override { return scanTools; }
    void AutoBanSite(const std::string& host, const std::string& url) override {
        banned.emplace_back(host, url);
    }
    void CountFiltered(const FilteredCounts& counts) override {
        // Sums kind by kind over the calls: 2 and then 3 of one kind leave 5.
        for (size_t kind = 0; kind < counts.size(); ++kind)
            filtered[kind] += counts[kind];
    }

    CWWWProxy record;
    HttpServiceSettings settings;
    std::string user;
    std::string loginUser, loginPassword;
    bool bypass = false;
    bool loginRequired = false;
    std::map<std::string, std::string> addresses;
    std::set<std::string> bannedHosts;
    std::map<TargetKind, UpstreamProxy> upstreams;
    std::set<std::string> ownProxies;  // "address:port"
    std::set<std::string> unreachable;
    std::map<std::string, std::string> remembered;
    std::vector<std::pair<uint32_t, std::string>> audited;
    // Null unless the test sets it. The context does not delete it, so the test keeps ownership
    // and must keep the object alive.
    CHttpCache* cache = nullptr;
    CSharedFetchTable* sharedFetches = nullptr;
    SharedFetchPosts posts;
    CTrafficTotals traffic;
    ContentRule contentRule;  // nothing scanned
    ContentScanTools scanTools;
    std::vector<std::pair<std::string, std::string>> banned;
    // The braces zero the counters, which CountFiltered needs because it only adds.
    FilteredCounts filtered{};

  private:
    IHttpOrigin& m_origin;
};

// The responder a step sees, noting what the step asked of it.
class CFakeResponder final : public IHttpResponder {
  public:
    void AnswerWithPage(int32_t status, const std::string& text) override {
        pages.emplace_back(status, text);
    }
    void AnswerWithError(const std::string& text, int32_t error, int32_t status) override {
        // Errors share the list with ordinary pages, so a test tells them apart by status and
        // text. The error number is dropped.
        pages.emplace_back(status, text);
    }
    void ServePage(int32_t status, const std::string& text) override { pages.emplace_back(status, text); }
    void AnswerWhole(std::string answer, bool) override {
        // std::move is just a cast here: the string is moved from inside emplace_back, after
        // GetStatusCode has read it, so the order of the arguments does not matter.
        pages.emplace_back(http::GetStatusCode(answer), std::move(answer));
    }
    StepResult ReadRequestBody(size_t limit) override {
        bodyLimits.push_back(limit);
        // The step may go on in the same call, as if the body were already there; BeginBody, by
        // contrast, makes it wait.
        return StepResult::proceed;
    }
    std::string OriginAddress() override { return "192.0.2.7"; }
    void AnswerFrom(IHttpOrigin& origin) override { origins.push_back(&origin); }
    // Takes ownership, unlike the overload above, which notes a bare pointer. The origin lives as
    // long as this responder, so a test can still inspect it after the step.
    void AnswerFrom(std::unique_ptr<IHttpOrigin> origin) override { owned.push_back(std::move(origin)); }
    size_t AnswerHeaderOnly(std::string header, int32_t status) override {
        headersOnly.push_back(header);
        // The size of the header as given, as if it had gone out whole and unchanged.
        return header.size();
    }
    void AddConsumer(std::unique_ptr<IAnswerConsumer> consumer, bool reading) override {
        // Consumers are kept alive but not fed; a test that wants them to see answer bytes has to
        // pass these itself.
        consumers.push_back(std::move(consumer));
        readingConsumers += reading ? 1 : 0;
    }
    int64_t PrepareAnswerHeader(std::string& header, int32_t status) override {
        // A copy is noted and the step's own header stays as it was, although the reference would
        // allow changes.
        prepared.emplace_back(header, status);
        return length;
    }
    StepResult BeginBody() override {
        ++bodiesBegun;
        return StepResult::wait;
    }

    int64_t length = -1;  // what PrepareAnswerHeader gives
    std::vector<std::pair<int32_t, std::string>> pages;
    std::vector<IHttpOrigin*> origins;
    std::vector<std::unique_ptr<IHttpOrigin>> owned;
    std::vector<std::string> headersOnly;
    std::vector<std::unique_ptr<IAnswerConsumer>> consumers;
    int readingConsumers = 0;
    std::vector<std::pair<std::string, int32_t>> prepared;
    int bodiesBegun = 0;
    std::vector<size_t> bodyLimits;
};

}  // namespace test
