/*
 * Edits the destination of a port mapping through a list of named fields bound to the record.
 * Fields chooses them from the page kind before the base class is constructed, and Build later
 * adds one control for each of those names.
 */
#include "admin/widgets/ProxyMapping.h"

#include <QLineEdit>

#include "shared/records/MapProxy.h"

using namespace proxy_pages;

namespace {

std::vector<RecordField> Fields(Page page) {
    PortRange ports = DestinationPorts(page);
    std::vector<RecordField> fields{TextField("server", &CMapProxy::m_remoteHost),
                                    IntField("port", &CMapProxy::m_remotePort, ports.min, ports.max)};
    // UDP mappings get only the server and port. Build makes the same choice through IsTcp, so the
    // two tests must agree, or a control would have no field behind it.
    if (page == Page::kTcpMapping || page == Page::kTcpRangeMapping) {
        fields.push_back(IntField("sslToServer", &CProxy::m_sslToServers));
        fields.push_back(IntField("sslFromClient", &CProxy::m_sslToClients));
    }
    return fields;
}

}  // namespace

CProxyMapping::CProxyMapping(const ServicePage& planned, CMapProxy& proxy, QWidget* parent)
    : CProxyFormPage(planned, proxy, Fields(planned.page), parent) {}

bool CProxyMapping::IsTcp() const {
    return Kind() == Page::kTcpMapping || Kind() == Page::kTcpRangeMapping;
}

void CProxyMapping::Build() {
    QLineEdit* server = AddEdit("server", "&Server:");
    AddPort("port", "&Port:");
    if (IsTcp()) {
        AddCheck("sslToServer", "SSL Connection to Ser&ver");
        AddCheck("sslFromClient", "SSL Connection from &Client");
    }
    // The lambda holds the edit itself, so it reads the text current when the rule runs.
    AddRule(server, [server] { return ServerRefusal(server->text().toStdString()); });
}
