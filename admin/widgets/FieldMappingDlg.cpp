/*
 * Offers the mapping choices in the order CImportUsersMapping gives them, so the box's row number
 * is itself the choice that goes in and comes out.
 */
#include "admin/widgets/FieldMappingDlg.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "admin/core/HelpIds.h"
#include "admin/core/ImportUsersMapping.h"
#include "admin/widgets/Artwork.h"

CFieldMappingDlg::CFieldMappingDlg(int choice, QWidget* parent)
    : CCheckedDialog("Field Mapping", help_id::kFieldMapping, QDialogButtonBox::Ok | QDialogButtonBox::Cancel,
                     parent),
      m_field(new QComboBox(this)) {
    setWindowIcon(artwork::TreeIcon(220));
    for (const std::string& text : CImportUsersMapping::Choices())
        m_field->addItem(QString::fromStdString(text));
    // An index outside the list, such as -1, opens on the first, empty entry, so Choice returns a
    // valid row from the start.
    m_field->setCurrentIndex(choice >= 0 && choice < m_field->count() ? choice : 0);
    auto* label = new QLabel("&Map Selected Field To:", this);
    label->setBuddy(m_field);
    auto* form = new QFormLayout;
    form->addRow(label, m_field);
    Body()->addLayout(form);
}

int CFieldMappingDlg::Choice() const {
    return m_field->currentIndex();
}
