/*
 * Builds a page of check boxes and one address field over a set of engine options. The constructor
 * creates the controls and then ties them to the settings: each check box goes through the binder,
 * while the address field has its own path. An address that arrives from the settings is copied
 * into the field; one that is typed goes through TakeAcceptIp, which either hands it to the
 * settings and saves or puts the held one back. The same check runs when the program asks whether
 * it may close.
 */
#include "admin/widgets/ConfigOptionsView.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "admin/core/ConfigOptions.h"
#include "admin/core/HelpIds.h"
#include "shared/records/ConfigCodes.h"

using config_options::kAcceptIP;

CConfigOptionsView::CConfigOptionsView(const ViewContext& context)
    : CDVFormView(context, help_id::kConfigOptions) {
    auto* layout = new QVBoxLayout(this);
    // The name is both the key in m_checks and what the binder is later given, so it must match
    // the option's name in the settings; the text is only what the user sees.
    auto addCheck = [&](const char* name, const char* text) {
        auto* check = new QCheckBox(text, this);
        m_checks[name] = check;
        layout->addWidget(check);
    };
    addCheck("AllowRemoteConfig", "Allow &Remote Configuration");
    addCheck("DisplaySplash", "&Display Splash Screen when Starting");
    addCheck("WarnOnExit", "&Warn when manually closing Brackenfold");
    addCheck("AskPasswordAtShutDown", "Ask for &User ID and Password before shutdown from the System Tray");
    addCheck("ForceIeProxy", "F&orce MS Internet Explorer to use Brackenfold (checked every 5 minutes)");
    addCheck("ShowSystemTrayIcon", "Show S&ystem Tray Icon");
    addCheck("SpindrelMenuIntegration", "&Vantorix Menu Integration");
    auto* row = new QHBoxLayout;
    auto* caption = new QLabel("Accept Connections on this &IP Address:", this);
    m_acceptIp = new QLineEdit(this);
    m_acceptIp->setMaximumWidth(160);
    caption->setBuddy(m_acceptIp);
    row->addWidget(caption);
    row->addWidget(m_acceptIp);
    row->addWidget(new QLabel("(blank for any)", this));
    row->addStretch();
    layout->addLayout(row);
    auto* apply = new QPushButton("&Apply", this);
    apply->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addWidget(apply, 0, Qt::AlignRight);
    layout->addStretch();

    UseSettings(CFG_GET_OPTION_SETTING, CFG_SET_OPTION_SETTING, CFG_OPTION_SETTING_VALUE,
                config_options::Settings());
    // Each box saves on its click, the menu integration's too.
    for (const auto& [name, check] : m_checks)
        Binder()->BindCheck(name.c_str(), check);
    // The address has its own check before it is saved: it shows what the engine holds.
    const int address = Settings()->Find(kAcceptIP);
    // Arrivals for other fields are ignored, so they leave an address that is being typed alone.
    connect(Settings(), &CForm::arrived, this, [this, address](int index) {
        if (index == address) m_acceptIp->setText(QString::fromStdString(Settings()->Shown(address)));
    });
    connect(m_acceptIp, &QLineEdit::editingFinished, this, [this] { TakeAcceptIp(); });
    connect(apply, &QPushButton::clicked, this, [this] { Save(); });
}

QCheckBox* CConfigOptionsView::Check(const char* name) const {
    auto found = m_checks.find(name);
    return found == m_checks.end() ? nullptr : found->second;
}

// True means the field agrees with the settings or its new address went through Save; unchanged
// text returns true without saving.
bool CConfigOptionsView::TakeAcceptIp() {
    if (!Settings()->Complete()) return false;
    auto index = static_cast<size_t>(Settings()->Find(kAcceptIP));
    std::string typed = m_acceptIp->text().toStdString();
    std::string shown = Settings()->Shown(index);
    if (typed == shown) return true;
    if (!config_options::AcceptIpTaken(typed)) {
        // The held address goes back before the message opens: if the box takes the focus and
        // editingFinished fires again, the nested call finds the text unchanged and shows no
        // second message.
        m_acceptIp->setText(QString::fromStdString(shown));
        QMessageBox::warning(this, QApplication::applicationDisplayName(), config_options::kInvalidAddress);
        m_acceptIp->setFocus();
        return false;
    }
    Settings()->SetField(index, typed);
    return Save();
}

// The base class gets the hint in either case, also after the close was refused.
void CConfigOptionsView::OnUpdate(int32_t hint, const CUpdateHint& data) {
    // The address typed but not yet left is checked before the program closes.
    if (hint == HINT_MAY_CLOSE && Settings() && !TakeAcceptIp()) RefuseClose();
    CDVFormView::OnUpdate(hint, data);
}
