/*
 * Chooses and builds the editor that scans a text answer. MakeContentScan reads the coding from
 * the header, trims the host's rule to the tools that have entries, and returns null when nothing
 * is left to look for. Otherwise a CContentScan does the work, with a scanner of its own or as one
 * reader of a shared scan, and a gzip or deflate body gets a CDecodedScan around it that feeds it
 * decoded text. Text in another coding gets an editor that lets nothing through. The header is
 * changed only for the decoded case.
 */
#include "engine/http/ContentScan.h"

#include <optional>

#include "engine/http/HttpMessageEdit.h"
#include "engine/http/HttpStepContext.h"
#include "engine/http/InflatedBody.h"
#include "engine/http/SharedScan.h"
#include "engine/rules/AdSites.h"
#include "engine/rules/ContentFilterBuffer.h"
#include "engine/rules/Sites.h"
#include "engine/rules/WordList.h"
#include "platform/Format.h"
#include "shared/records/HttpHeaderText.h"
#include "shared/records/LogEvent.h"
#include "shared/records/WWWProxy.h"

namespace {

enum class TextCoding { none, plain, gzip, deflate, unknown };

// How a text body comes (none: no text).
TextCoding CodingOf(const std::string& header) {
    std::string type, coding;
    if (!http::GetHeaderValue("Content-Type:", header, &type)) return TextCoding::none;
    bool text = http::FindNoCase(type, "text/") != std::string::npos ||
                http::FindNoCase(type, "html") != std::string::npos;
    if (!text) return TextCoding::none;
    // A transfer coding still named in the header means the body bytes may be framed, so they
    // cannot be scanned as plain text whatever the content coding says.
    if (http::GetHeaderValue("Transfer-Encoding:", header, nullptr)) return TextCoding::unknown;
    if (!http::GetHeaderValue("Content-Encoding:", header, &coding)) return TextCoding::plain;
    std::string_view name = Trim(coding);
    if (name.empty() || EqualsNoCase(name, "identity")) return TextCoding::plain;
    if (EqualsNoCase(name, "gzip") || EqualsNoCase(name, "x-gzip")) return TextCoding::gzip;
    if (EqualsNoCase(name, "deflate")) return TextCoding::deflate;
    return TextCoding::unknown;
}

// A body the scanner cannot read: refused whole.
class CUnreadableText final : public IAnswerEditor {
  public:
    // Pieces are dropped and the header is held back, so this editor puts out no byte of the
    // answer; IsUnreadable gives the reason.
    void Edit(std::string_view, std::string&) override {}
    void Finish(std::string&) override {}
    bool HeaderMayGo() const override { return false; }
    bool IsBlocked() const override { return false; }
    bool IsUnreadable() const override { return true; }
};

// A compressed body undone before its scan.
class CDecodedScan final : public IAnswerEditor {
  public:
    CDecodedScan(CInflatedBody::Coding coding, std::unique_ptr<IAnswerEditor> scan)
        : m_body(coding), m_scan(std::move(scan)) {}

    void Edit(std::string_view piece, std::string& out) override {
        m_text.clear();
        // The flag sticks: after the first failed piece the decoder is not called again and the
        // scan gets no more text, not even what the failing piece yielded.
        m_unreadable = m_unreadable || !m_body.Take(piece, m_text);
        if (!m_unreadable) m_scan->Edit(m_text, out);
    }
    void Finish(std::string& out) override { m_scan->Finish(out); }
    bool HeaderMayGo() const override { return m_scan->HeaderMayGo(); }
    bool IsBlocked() const override { return m_scan->IsBlocked(); }
    bool IsUnreadable() const override { return m_unreadable; }
    // Decoded text differs in length from the compressed body, so a stated length could not hold.
    bool KeepsLength() const override { return false; }

  private:
    CInflatedBody m_body;
    std::unique_ptr<IAnswerEditor> m_scan;
    std::string m_text;  // the piece decoded
    bool m_unreadable = false;
};

// The browser gets the text as the scan left it: no coding, and no length but the close.
void MarkDecoded(std::string& header) {
    static constexpr std::string_view kLines[] = {"Content-Encoding:", "Content-Length:"};
    http::RemoveHeaderLines(kLines, header);
    www::SetAnswerConnection(header, false);
}

// Where a page's scanned text comes from: its own scanner, or the scan it shares with the other
// answers of its fetch that have its rule.
class CContentScan final : public IAnswerEditor {
  public:
    CContentScan(IHttpStepContext& context, const ContentRule& rule, const ContentScanTools& tools,
                 std::string host, std::string url, bool exempt)
        : m_context(context),
          m_own(std::in_place, rule, tools, host, exempt),
          m_bansSite(rule.automaticBan),
          m_host(std::move(host)),
          m_url(std::move(url)) {}

    CContentScan(IHttpStepContext& context, bool bansSite, std::shared_ptr<CSharedScan> shared,
                 uint64_t reader, std::string host, std::string url)
        : m_context(context),
          m_bansSite(bansSite),
          m_shared(std::move(shared)),
          m_reader(reader),
          m_host(std::move(host)),
          m_url(std::move(url)) {
        // Read on joining, so that HeaderMayGo can already be true before this reader's first
        // Edit.
        m_progress.headPassed = m_shared->HeadPassedAtStart();
    }

    ~CContentScan() override {
        // Counted on destruction, so an answer cut off before Finish still adds what was filtered
        // up to then.
        m_context.CountFiltered(m_own ? m_own->Counts() : m_progress.counts);
        if (m_shared) m_shared->Leave(m_reader);
    }

    void Edit(std::string_view piece, std::string& out) override {
        if (m_own)
            m_own->ScanPage(piece, out);
        else
            m_shared->Edit(m_reader, piece, out, m_progress);
        // m_reported keeps a page to one audit entry and at most one ban, however many pieces come
        // after the block.
        if (!IsBlocked() || m_reported) return;
        m_reported = true;
        m_context.AuditEvent(kLogBannedAccess, m_url);
        if (m_bansSite) m_context.AutoBanSite(m_host, m_url);
    }
    void Finish(std::string& out) override {
        if (m_own)
            m_own->Finish(out);
        else
            m_shared->Finish(out, m_progress);
    }
    bool HeaderMayGo() const override { return m_own ? m_own->HeadPassed() : m_progress.headPassed; }
    bool IsBlocked() const override { return m_own ? m_own->IsBlocked() : m_progress.blocked; }

  private:
    IHttpStepContext& m_context;
    // Must stay declared before m_host: members are initialized in this order, and the constructor
    // hands `host` to the scanner before moving it into m_host.
    std::optional<CContentFilterBuffer> m_own;
    const bool m_bansSite;
    std::shared_ptr<CSharedScan> m_shared;
    uint64_t m_reader = 0;
    CSharedScan::Progress m_progress;
    const std::string m_host;
    const std::string m_url;
    bool m_reported = false;
};

std::unique_ptr<IAnswerEditor> MakeTextScan(const WWWRequest& request, IHttpStepContext& context,
                                            const std::string& host, const ContentRule& rule,
                                            const ContentScanTools& tools) {
    std::string user = context.UserName();
    CSites* sites = context.Sites();
    // An exempt page is still scanned; the flag is handed to the scanner. The approved list counts
    // only while site rules are on and a list exists.
    bool exempt = context.HasBannedBypass() ||
                  (context.Service().m_siteRules && sites && sites->IsApprovedUrl(request.url, user));
    if (request.sharedScans) {
        auto [shared, reader] = request.sharedScans->Join(rule, tools, host, exempt);
        // Join may give no scan or reader 0; the page then gets its own scanner below.
        if (shared && reader)
            return std::make_unique<CContentScan>(context, rule.automaticBan, std::move(shared), reader, host,
                                                  request.url);
    }
    return std::make_unique<CContentScan>(context, rule, tools, host, request.url, exempt);
}

}  // namespace

std::unique_ptr<IAnswerEditor> MakeContentScan(const WWWRequest& request, IHttpStepContext& context,
                                               std::string& header) {
    TextCoding coding = request.prefetch ? TextCoding::none : CodingOf(header);
    if (coding == TextCoding::none) return nullptr;
    // One name serves the rule lookup, the scan and a ban: requestedHost when it is set, else
    // host.
    const std::string& host = request.requestedHost.empty() ? request.host : request.requestedHost;
    ContentRule rule = context.ContentRuleFor(host);
    // An empty list or database finds nothing: its switch costs the page no hold.
    ContentScanTools tools = context.ScanTools();
    for (size_t kind = 0; kind < kWordListCount; ++kind)
        rule.words[kind] = rule.words[kind] && tools.words[kind] && !tools.words[kind]->GetWords().empty();
    rule.ads = rule.ads && tools.ads && !tools.ads->IsEmpty();
    if (rule.IsEmpty()) return nullptr;
    // Comes after the empty-rule test, so text in an unreadable coding is refused only when the
    // rule would have looked for something; otherwise it passes unscanned.
    if (coding == TextCoding::unknown) return std::make_unique<CUnreadableText>();
    std::unique_ptr<IAnswerEditor> scan = MakeTextScan(request, context, host, rule, tools);
    if (coding == TextCoding::plain) return scan;
    MarkDecoded(header);
    return std::make_unique<CDecodedScan>(
        coding == TextCoding::gzip ? CInflatedBody::Coding::gzip : CInflatedBody::Coding::deflate,
        std::move(scan));
}
