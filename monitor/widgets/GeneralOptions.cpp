/*
 * Edits the engine's address and port and the default-sheet setting, all read from the local
 * profile when the page is built, with no request to the engine. The sheet's OK needs ValidatePage
 * to pass before OnOK, which converts the port again without checking it.
 */
#include "monitor/widgets/GeneralOptions.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

#include "monitor/core/VantorixProfile.h"

namespace {

constexpr int kLowestPort = 1;
constexpr int kHighestPort = 65535;

}  // namespace

CGeneralOptions::CGeneralOptions(CMonitorApp& app, QWidget* parent) : CPropPage(app, kHelpId, parent) {
    setWindowTitle(tr("General"));
    m_address = new QLineEdit(QString::fromStdString(vantorix::EngineAddress()));
    m_port = new QLineEdit(QString::number(vantorix::EnginePort()));
    // Five characters are enough for 65535, the highest port.
    m_port->setMaxLength(5);
    m_advanced = new QCheckBox(tr("Open the &Properties sheet by default (advanced mode)"));
    m_advanced->setChecked(vantorix::PropsByDefault());

    auto* form = new QFormLayout;
    auto* addressLabel = new QLabel(tr("Vantorix Server &address:"));
    addressLabel->setBuddy(m_address);
    auto* portLabel = new QLabel(tr("Server p&ort:"));
    portLabel->setBuddy(m_port);
    form->addRow(addressLabel, m_address);
    form->addRow(portLabel, m_port);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_advanced);
    layout->addStretch(1);

    // textEdited and clicked come from the user alone, so the modified flag that OnOK relies on
    // means a real edit.
    auto modified = [this] { SetModified(); };
    connect(m_address, &QLineEdit::textEdited, this, modified);
    connect(m_port, &QLineEdit::textEdited, this, modified);
    connect(m_advanced, &QCheckBox::clicked, this, modified);
}

bool CGeneralOptions::ValidatePage() {
    bool number = false;
    // An empty or non-numeric text leaves number false; 0 and 70000 do convert, but fail the range
    // test that follows.
    int port = m_port->text().trimmed().toInt(&number);
    if (number && port >= kLowestPort && port <= kHighestPort) return true;
    auto* box =
        new QMessageBox(QMessageBox::Warning, QStringLiteral("Vantorix"),
                        tr("Please enter an integer between %1 and %2.").arg(kLowestPort).arg(kHighestPort),
                        QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // open returns at once, so the page is refused first and the port field gets the focus and
    // selection only after the box has closed.
    connect(box, &QMessageBox::finished, m_port, [this] {
        m_port->setFocus();
        m_port->selectAll();
    });
    box->open();
    return false;
}

void CGeneralOptions::OnOK() {
    // An address the program only worked out (the default, the configuration program's last
    // server) is not pinned by an OK that changed nothing here.
    if (!IsModified()) return;
    App().SetEngineAddress(m_address->text().trimmed().toStdString());
    App().SetEnginePort(m_port->text().trimmed().toInt());
    vantorix::SetInt("Setup", "PropsByDefault", m_advanced->isChecked() ? 1 : 0);
}
