/*
 * Supplies the cell texts, row images and sort order for a list of proxy services. The list hands
 * over generic records with a column number; each method casts the record to CProxy and picks by
 * column, so the Column values, the Columns table and the switch in Text must stay in step.
 */
#include "admin/core/ProxyListRules.h"

#include <QString>

#include "admin/core/UpdateHints.h"
#include "admin/core/UserListRules.h"
#include "platform/Format.h"
#include "shared/records/Proxy.h"
#include "shared/records/WWWProxy.h"

namespace {

// The five properties the program asks, in the order of the traits.
enum Trait { kPortEditable, kBindingPage, kIPRangesPage, kDHCPLike, kPortRange };

// The cast is unchecked, so callers must pass only CProxy records.
const CProxy& AsProxy(const CDVObject& record) {
    return static_cast<const CProxy&>(record);
}

int CompareNoCase(const std::string& a, const std::string& b) {
    return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive);
}

// The image of a running service; a stopped one shows kStopped unless it is DHCP-like.
int32_t RunningImage(const CProxy& proxy) {
    // Both directions are tested first, since either single test would also match. The WWW image
    // shows only when neither SSL flag is set.
    if (proxy.m_sslToServers && proxy.m_sslToClients) return CProxyListRules::kSslBothRunning;
    if (proxy.m_sslToServers) return CProxyListRules::kSslToServerRunning;
    if (proxy.m_sslToClients) return CProxyListRules::kSslFromClientRunning;
    if (proxy.IsKindOf(RUNTIME_CLASS(CWWWProxy))) return CProxyListRules::kWwwRunning;
    return CProxyListRules::kRunning;
}

}  // namespace

const std::vector<ListColumn>& CProxyListRules::Columns() const {
    // Built once and shared; the entries stand in the order of the Column enum.
    static const std::vector<ListColumn> columns = {
        {"Name", 150, 3}, {"Type", 150, 13}, {"Port", 60, 12, true}, {"Description", 360, 7}};
    return columns;
}

ListHints CProxyListRules::Hints() const {
    return {HINT_PROXY_ADDED, HINT_PROXY_DELETED, HINT_PROXY_CHANGED};
}

std::string CProxyListRules::Text(const CDVObject& record, int column) const {
    const CProxy& proxy = AsProxy(record);
    switch (column) {
        case kName:
            return proxy.m_name;
        case kType:
            return proxy.GetDefaultName();
        case kPort:
            // A range mapping with ports 8000 and 8010 shows "8000-8010"; with equal ports it
            // shows just the one.
            if (proxy.GetTraits()[kPortRange] && proxy.m_lastPort != proxy.m_port)
                return Format("%d-%d", proxy.m_port, proxy.m_lastPort);
            return Format("%d", proxy.m_port);
        case kDescription:
            return users::OneLine(proxy.m_description);
        default:
            return {};
    }
}

int32_t CProxyListRules::Image(const CDVObject& record, int column) const {
    // Only the name column has an image; -1 stands for none.
    if (column != kName) return -1;
    const CProxy& proxy = AsProxy(record);
    // Tested before the others, so a DHCP-like service keeps its own pair of images whatever its
    // SSL flags.
    if (proxy.GetTraits()[kDHCPLike]) return proxy.m_running ? kDhcpRunning : kDhcpStopped;
    return proxy.m_running ? RunningImage(proxy) : kStopped;
}

int CProxyListRules::Compare(const CDVObject& a, const CDVObject& b, int column) const {
    const CProxy& x = AsProxy(a);
    const CProxy& y = AsProxy(b);
    int r = 0;
    if (column == kType) r = CompareNoCase(x.GetDefaultName(), y.GetDefaultName());
    // Yields -1, 0 or 1 without a subtraction of ports: 80 against 8080 gives 0 - 1 = -1.
    if (column == kPort) r = (x.m_port > y.m_port) - (x.m_port < y.m_port);
    if (column == kDescription) r = CompareNoCase(x.m_description, y.m_description);
    // Equal rows fall back to the name, which is also how the name column itself sorts.
    return r ? r : CompareNoCase(x.m_name, y.m_name);
}
