/*
 * Builds a form of two engine settings and ties each control to its setting by name. The base
 * class's Save() is called from the Apply button, while Import opens a separate dialog on the
 * current connection.
 */
#include "admin/widgets/UserOptionsView.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "admin/core/HelpIds.h"
#include "admin/widgets/ImportUsersDlg.h"
#include "shared/records/ConfigCodes.h"

CUserOptionsView::CUserOptionsView(const ViewContext& context) : CDVFormView(context, help_id::kUserOptions) {
    auto* layout = new QVBoxLayout(this);
    m_forceLogin = new QCheckBox("&Force user login when user is not assumed", this);
    layout->addWidget(m_forceLogin);
    auto* row = new QHBoxLayout;
    auto* caption = new QLabel("&User is automatically logged off after", this);
    m_idleTime = new QLineEdit(this);
    m_idleTime->setMaximumWidth(80);
    // The label's mnemonic moves the focus to its buddy; without this line Alt+U would not reach
    // the edit box.
    caption->setBuddy(m_idleTime);
    auto* apply = new QPushButton("&Apply", this);
    row->addWidget(caption);
    row->addWidget(m_idleTime);
    row->addWidget(new QLabel("seconds of inactivity (300 minimum).", this));
    row->addStretch();
    row->addWidget(apply);
    layout->addLayout(row);
    auto* import = new QPushButton("&Import...", this);
    import->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addWidget(import);
    layout->addStretch();

    // The engine keeps the idle time in milliseconds; it is edited in seconds.
    UseSettings(CFG_GET_USER_SETTING, CFG_SET_USER_SETTING, CFG_USER_SETTING_VALUE,
                {{"ForceLogin", true, 0, 1}, {"IdleAutoLogoutTime", true, 300, 3600, 1000}});
    Binder()->BindCheck("ForceLogin", m_forceLogin);
    // The name must match the entry given to UseSettings, which also sets the limits of 300 to
    // 3600 and the factor 1000: 300 seconds typed stand for 300000 milliseconds.
    Binder()->BindEdit("IdleAutoLogoutTime", m_idleTime);
    connect(apply, &QPushButton::clicked, this, [this] { Save(); });
    connect(import, &QPushButton::clicked, this, [this] {
        // The connection is looked up at the click, not when the form is built; without one the
        // button does nothing.
        if (Connection()) ImportUsers(*Connection(), this);
    });
}
