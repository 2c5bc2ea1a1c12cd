/*
 * Lets the user choose between listening on any interface, on one address or on the engine's
 * global setting. A button's position in m_modes is also the number stored in m_bindMode, so the
 * two must keep the same order. OnInitPage fills the controls from the service, the buttons'
 * toggled signal keeps the address box in step, and OnOK writes mode and address back.
 */
#include "admin/widgets/ProxyBinding.h"

#include <QComboBox>
#include <QLineEdit>
#include <QVBoxLayout>

#include "admin/core/IPRangeRules.h"
#include "admin/core/ProxyPagePlan.h"
#include "admin/widgets/PageMessage.h"
#include "shared/records/DottedAddress.h"
#include "shared/records/Proxy.h"

CProxyBinding::CProxyBinding(CProxy& proxy, QWidget* parent)
    : CSAPrefsSubDlg(proxy_page::kBinding, parent),
      m_proxy(proxy),
      m_modes{new QRadioButton("Allow connections on &ANY interface", this),
              new QRadioButton("Allow connections from &ONLY this IP address (interface)", this),
              new QRadioButton("Use the &GLOBAL setting under Administration", this)},
      m_address(new QComboBox(this)) {
    setWindowTitle("Binding");
    m_address->setEditable(true);
    m_address->setAccessibleName("IP address (interface)");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_modes[0]);
    layout->addWidget(m_modes[1]);
    auto* indented = new QHBoxLayout;
    indented->addSpacing(20);
    indented->addWidget(m_address, 1);
    layout->addLayout(indented);
    layout->addWidget(m_modes[2]);
    layout->addStretch(1);
    for (QRadioButton* mode : m_modes)
        connect(mode, &QRadioButton::toggled, this, [this] { ApplyEnableRule(); });
}

void CProxyBinding::OnInitPage() {
    int mode = m_proxy.m_bindMode;
    // A stored mode outside 0 to 2, such as -1 or 7, selects the engine address button instead of
    // indexing past the array.
    m_modes[static_cast<size_t>(mode >= 0 && mode < 3 ? mode : CProxy::kBindEngineAddress)]->setChecked(true);
    for (const std::string& address : m_proxy.m_hostAddresses)
        m_address->addItem(QString::fromStdString(address));
    QString bind = QString::fromStdString(m_proxy.m_bindAddress);
    // With no stored address the first of the computer's addresses is offered; with none of those
    // either, the box stays empty.
    if (bind.isEmpty() && m_address->count() > 0) bind = m_address->itemText(0);
    // findText gives -1 for an unlisted address, raised here to 0. Selecting an entry can replace
    // the edit text, so setEditText has to come after it.
    m_address->setCurrentIndex(
        std::max(0, m_address->findText(bind, Qt::MatchExactly | Qt::MatchCaseSensitive)));
    // An address that is not one of the computer's still shows.
    m_address->setEditText(bind);
    ApplyEnableRule();
}

int CProxyBinding::Mode() const {
    for (size_t i = 0; i < m_modes.size(); ++i)
        if (m_modes[i]->isChecked()) return static_cast<int>(i);
    return CProxy::kBindEngineAddress;
}

void CProxyBinding::ApplyEnableRule() {
    m_address->setEnabled(Mode() == CProxy::kBindOwnAddress);
}

bool CProxyBinding::ValidatePage() {
    // Only receives the parsed value; the page needs just the yes or no.
    uint32_t address;
    if (Mode() != CProxy::kBindOwnAddress ||
        ParseDottedAddress(m_address->currentText().toStdString(), address))
        return true;
    SayOnPage(this, ip_ranges::kInvalidAddress);
    m_address->setFocus();
    m_address->lineEdit()->selectAll();
    return false;
}

void CProxyBinding::OnOK() {
    m_proxy.m_bindMode = Mode();
    // Another mode keeps an address typed there only when it is one.
    std::string typed = m_address->currentText().toStdString();
    // With "abc" typed under another mode, the service keeps the address it had.
    if (IsDottedOrEmpty(typed)) m_proxy.m_bindAddress = typed;
}
