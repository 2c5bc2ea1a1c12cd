#include "engine/http/ContentScan.h"

#include "engine/http/HttpStepContext.h"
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

class CContentScan final : public IAnswerEditor {
  public:
    CContentScan(IHttpStepContext& context, const ContentRule& rule, const ContentScanTools& tools,
                 std::string host, std::string url, bool exempt)
        : m_context(context),
          m_buffer(rule, tools, host, exempt),
          m_host(std::move(host)),
          m_url(std::move(url)) {}

    ~CContentScan() override { m_context.CountFiltered(m_buffer.Counts()); }

    void Edit(std::string_view piece, std::string& out) override {
        m_buffer.ScanPage(piece, out);
        if (!m_buffer.IsBlocked() || m_reported) return;
        m_reported = true;
        m_context.AuditEvent(kLogBannedAccess, m_url);
        if (m_buffer.BansSite()) m_context.AutoBanSite(m_host, m_url);
    }
    void Finish(std::string& out) override { m_buffer.Finish(out); }
    bool HeaderMayGo() const override { return m_buffer.HeadPassed(); }
    bool IsBlocked() const override { return m_buffer.IsBlocked(); }

  private:
    IHttpStepContext& m_context;
    CContentFilterBuffer m_buffer;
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
    return std::make_unique<CContentScan>(context, rule, tools, host, request.url, exempt);
}
