/*
 * Offers the given addresses and an entry for all of them in one list, with a check box for
 * binding. The caller runs the dialog and reads Choice after it was accepted; Choice takes its
 * result straight from the controls.
 */
#include "client-setup/widgets/PickIPDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include "client-setup/core/SetupStrings.h"

CPickIPDlg::CPickIPDlg(const std::vector<std::string>& addresses, const std::string& preselected, bool bind,
                       QWidget* parent)
    : QDialog(parent),
      m_addresses(new QComboBox(this)),
      m_bind(new QCheckBox(setup_text::kBindAddress, this)) {
    setWindowTitle("Pick IP Address");
    auto* text = new QLabel(setup_text::kPickAddress, this);
    text->setWordWrap(true);
    for (const std::string& address : addresses)
        m_addresses->addItem(QString::fromStdString(address));
    // Added after the real addresses, so the list has an entry even when none were passed and
    // index 0 is valid.
    m_addresses->addItem(setup_text::kAnyAddress);
    int preset = m_addresses->findText(QString::fromStdString(preselected));
    // An address that is not in the list gives -1 from findText, and the first entry is then
    // selected, as for an empty preselection.
    m_addresses->setCurrentIndex(preset >= 0 && !preselected.empty() ? preset : 0);
    m_bind->setChecked(bind);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(m_addresses);
    layout->addWidget(m_bind);
    layout->addWidget(buttons);
}

CPickedAddress CPickIPDlg::Choice() const {
    std::string text = m_addresses->currentText().toStdString();
    if (text == setup_text::kAnyAddress) return {"0.0.0.0", true, m_bind->isChecked()};
    return {text, false, m_bind->isChecked()};
}
