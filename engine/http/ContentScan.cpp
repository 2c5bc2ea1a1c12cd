#include "engine/http/ContentScan.h"

#include <optional>

#include "engine/http/HttpStepContext.h"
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

// Only a plain text body can be edited as text.
bool IsPlainText(const std::string& header) {
    std::string type, coding;
    if (!http::GetHeaderValue("Content-Type:", header, &type)) return false;
    bool text = http::FindNoCase(type, "text/") != std::string::npos ||
                http::FindNoCase(type, "html") != std::string::npos;
    if (!text || http::GetHeaderValue("Transfer-Encoding:", header, nullptr)) return false;
    return !http::GetHeaderValue("Content-Encoding:", header, &coding) || EqualsNoCase(coding, "identity");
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
        m_progress.headPassed = m_shared->HeadPassedAtStart();
    }

    ~CContentScan() override {
        m_context.CountFiltered(m_own ? m_own->Counts() : m_progress.counts);
        if (m_shared) m_shared->Leave(m_reader);
    }

    void Edit(std::string_view piece, std::string& out) override {
        if (m_own)
            m_own->ScanPage(piece, out);
        else
            m_shared->Edit(m_reader, piece, out, m_progress);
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
    std::optional<CContentFilterBuffer> m_own;
    const bool m_bansSite;
    std::shared_ptr<CSharedScan> m_shared;
    uint64_t m_reader = 0;
    CSharedScan::Progress m_progress;
    const std::string m_host;
    const std::string m_url;
    bool m_reported = false;
};

}  // namespace

std::unique_ptr<IAnswerEditor> MakeContentScan(const WWWRequest& request, IHttpStepContext& context,
                                               const std::string& header) {
    if (request.prefetch || !IsPlainText(header)) return nullptr;
    const std::string& host = request.requestedHost.empty() ? request.host : request.requestedHost;
    ContentRule rule = context.ContentRuleFor(host);
    // An empty list or database finds nothing: its switch costs the page no hold.
    ContentScanTools tools = context.ScanTools();
    for (size_t kind = 0; kind < kWordListCount; ++kind)
        rule.words[kind] = rule.words[kind] && tools.words[kind] && !tools.words[kind]->GetWords().empty();
    rule.ads = rule.ads && tools.ads && !tools.ads->IsEmpty();
    if (rule.IsEmpty()) return nullptr;
    std::string user = context.UserName();
    CSites* sites = context.Sites();
    bool exempt = context.HasBannedBypass() ||
                  (context.Service().m_siteRules && sites && sites->IsApprovedUrl(request.url, user));
    if (request.sharedScans) {
        auto [shared, reader] = request.sharedScans->Join(rule, tools, host, exempt);
        if (shared && reader)
            return std::make_unique<CContentScan>(context, rule.automaticBan, std::move(shared), reader, host,
                                                  request.url);
    }
    return std::make_unique<CContentScan>(context, rule, tools, host, request.url, exempt);
}
