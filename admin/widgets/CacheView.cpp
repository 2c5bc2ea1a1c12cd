/*
 * Shows and edits an engine's disk cache settings, along with the list of patterns whose files are
 * always compared. Most fields are bound to a settings form and go out with Save, while the folder
 * is wired by hand so that TakeFolder can check it before it enters the form. The patterns bypass
 * the form: their editor adds and deletes them directly on the storage item and follows the view's
 * update hints. The controls must exist before they are bound, so the constructor builds the
 * layout first and connects the settings afterwards.
 */
#include "admin/widgets/CacheView.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "admin/core/AdministrationItems.h"
#include "admin/core/CacheSettings.h"
#include "admin/core/HelpIds.h"
#include "admin/widgets/FilterListEditor.h"
#include "shared/records/ConfigCodes.h"

using namespace cache_settings;

CCacheView::CCacheView(const ViewContext& context) : CDVFormView(context, help_id::kCache) {
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_diskSize = new QLineEdit(this);
    m_diskSize->setMaximumWidth(80);
    auto* sizeRow = new QHBoxLayout;
    sizeRow->addWidget(m_diskSize);
    sizeRow->addWidget(new QLabel("MB", this));
    sizeRow->addStretch();
    auto* sizeLabel = new QLabel("&Disk Cache:", this);
    sizeLabel->setBuddy(m_diskSize);
    form->addRow(sizeLabel, sizeRow);
    m_folder = new QLineEdit(this);
    m_choose = new QPushButton("Choo&se Folder", this);
    auto* folderRow = new QHBoxLayout;
    folderRow->addWidget(m_folder);
    folderRow->addWidget(m_choose);
    auto* folderLabel = new QLabel("Disk Cache &Folder:", this);
    folderLabel->setBuddy(m_folder);
    form->addRow(folderLabel, folderRow);
    layout->addLayout(form);
    m_clear = new QPushButton("Clear Dis&k Cache", this);
    m_clear->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addWidget(m_clear);
    // Creates the radio buttons and spin boxes that the bindings below take by pointer, so it has
    // to run before them.
    layout->addWidget(BuildCompare());
    layout->addWidget(BuildPatterns());
    auto* apply = new QPushButton("Appl&y", this);
    apply->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    layout->addWidget(apply, 0, Qt::AlignRight);
    layout->addStretch();

    UseSettings(CFG_GET_CACHE_SETTING, CFG_SET_CACHE_SETTING, CFG_CACHE_SETTING_VALUE,
                cache_settings::Settings());
    Binder()->BindEdit(kDiskSize, m_diskSize);
    Binder()->BindRadios(kCompare, {m_compare[0], m_compare[1], m_compare[2]});
    // The weights make the two boxes one number counted in hours: at 24 hours a day, 2 days and 5
    // hours give 2 * 24 + 5 = 53.
    Binder()->BindParts(kCompMinutes, {{m_days, kHoursPerDay}, {m_hours, 1}});
    Binder()->BindCheck(kIgnoreCase, m_ignoreCase);
    // The folder has its own check before it is saved: it shows what the engine holds.
    const int folder = Settings()->Find(kFolder);
    // The folder has no binding, so its text is filled in here when its own index arrives; other
    // indexes are ignored.
    connect(Settings(), &CForm::arrived, this, [this, folder](int index) {
        if (index == folder) m_folder->setText(QString::fromStdString(Settings()->Shown(folder)));
    });
    // editingFinished also fires when the field is left unchanged, hence the comparison with the
    // shown value. Until the settings are complete there is nothing dependable to compare with, so
    // the text is not taken.
    connect(m_folder, &QLineEdit::editingFinished, this, [this, folder] {
        std::string typed = m_folder->text().toStdString();
        if (Settings()->Complete() && typed != Settings()->Shown(folder)) TakeFolder(typed, false);
    });
    connect(m_choose, &QPushButton::clicked, this, [this] { ChooseFolder(); });
    // A change of choice toggles two buttons, the old one off and the new one on, so EnablePeriod
    // may run twice; it only reads the current state, and the repeat does no harm.
    for (QAbstractButton* button : m_compare)
        connect(button, &QAbstractButton::toggled, this, [this] { EnablePeriod(); });
    connect(m_clear, &QPushButton::clicked, this, [this] {
        if (Storage()) Storage()->ClearDiskCache();
    });
    connect(apply, &QPushButton::clicked, this, [this] { Save(); });
}

// The buttons are stored by their compare code, which lets the constructor bind them as 0, 1, 2
// whatever their place in the layout.
QWidget* CCacheView::BuildCompare() {
    auto* box = new QWidget(this);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new QLabel("Compare cached files with the original:", box));
    m_compare[kEveryTime] = new QRadioButton("&Every time", box);
    m_compare[kNever] = new QRadioButton("&Never", box);
    m_compare[kEvery] = new QRadioButton("E&very", box);
    layout->addWidget(m_compare[kEveryTime]);
    layout->addWidget(m_compare[kNever]);
    auto* row = new QHBoxLayout;
    row->addWidget(m_compare[kEvery]);
    m_days = new QSpinBox(box);
    m_days->setRange(0, kMaxDays);
    m_hours = new QSpinBox(box);
    // Hours stop one short of a day, so a period has a single split into days and hours: 24 hours
    // can only be entered as 1 day and 0 hours.
    m_hours->setRange(0, kHoursPerDay - 1);
    auto* daysLabel = new QLabel("days", box);
    auto* hoursLabel = new QLabel("hours", box);
    daysLabel->setBuddy(m_days);
    hoursLabel->setBuddy(m_hours);
    row->addWidget(m_days);
    row->addWidget(daysLabel);
    row->addWidget(m_hours);
    row->addWidget(hoursLabel);
    row->addStretch();
    layout->addLayout(row);
    // The labels are listed with their boxes so that EnablePeriod greys the whole row together.
    m_period = {m_days, daysLabel, m_hours, hoursLabel};
    return box;
}

QWidget* CCacheView::BuildPatterns() {
    auto* box = new QWidget(this);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel("Always &Compare Files Matching:", box);
    m_patterns = new QListWidget(box);
    label->setBuddy(m_patterns);
    layout->addWidget(label);
    layout->addWidget(m_patterns);
    // Although it sits under the patterns, this box is a bound setting and is saved with the form,
    // not by the pattern editor.
    m_ignoreCase = new QCheckBox("&Ignore Case", box);
    layout->addWidget(m_ignoreCase);
    auto* row = new QHBoxLayout;
    m_newPattern = new QLineEdit(box);
    m_newPattern->setAccessibleName("New pattern");
    m_add = new QPushButton("&Add", box);
    m_remove = new QPushButton("&Remove", box);
    row->addWidget(m_newPattern);
    row->addWidget(m_add);
    row->addWidget(m_remove);
    layout->addLayout(row);
    // The callbacks send each addition or deletion straight to the storage item, so these changes
    // do not wait for Apply. The three hints tell the editor which updates concern this list.
    m_patternList =
        new CFilterListEditor(Storage(), {m_patterns, m_newPattern, m_add, m_remove},
                              {HINT_ALWAYS_CHECK_ADDED, HINT_ALWAYS_CHECK_CHANGED, HINT_ALWAYS_CHECK_DELETED},
                              {[this](const std::string& pattern) { Storage()->AddAlwaysCheck(pattern); },
                               [this](const CDVObject& filter) { Storage()->DeleteAlwaysCheck(filter); }},
                              this);
    return box;
}

// Gives null when the view has no item or the item is not a storage, as the Clear button's handler
// expects.
CDVStorage* CCacheView::Storage() const {
    return dynamic_cast<CDVStorage*>(Item());
}

// Picks the check by where the folder came from. On refusal the form keeps its earlier value and
// the result is false; otherwise the result is true for a chosen folder and that of Save for a
// typed one.
bool CCacheView::TakeFolder(std::string folder, bool chosen) {
    std::optional<std::string> refusal = chosen ? CheckChosenFolder(folder) : CheckTypedFolder(folder);
    if (refusal) {
        QMessageBox::warning(this, QApplication::applicationDisplayName(), QString::fromStdString(*refusal));
        m_folder->setFocus();
        RefuseClose();
        return false;
    }
    m_folder->setText(QString::fromStdString(folder));
    Settings()->SetField(static_cast<size_t>(Settings()->Find(kFolder)), folder);
    // A chosen folder waits for the next save, as a typed one waits for leaving its field.
    return chosen || Save();
}

// Opens at the folder now in the field. Cancelling, or accepting without a selection, leaves the
// field and the form as they were.
void CCacheView::ChooseFolder() {
    QFileDialog dialog(this, kChooseTitle, m_folder->text());
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    TakeFolder(dialog.selectedFiles().front().toStdString(), true);
}

// Toggles that came before the form was complete had no effect in EnablePeriod, so the period row
// gets its proper state here.
void CCacheView::OnComplete() {
    EnablePeriod();
    m_patternList->EnableButtons(true);
}

void CCacheView::EnablePeriod() {
    // The buttons can toggle while values are still being filled in, so the row is left alone
    // until the form is complete.
    if (!Form() || !Form()->Complete()) return;
    for (QWidget* widget : m_period)
        widget->setEnabled(m_compare[kEvery]->isChecked());
}

// The base class handles the hint first; the pattern editor then gets the same hint, since its
// list is not part of the form.
void CCacheView::OnUpdate(int32_t hint, const CUpdateHint& data) {
    CDVFormView::OnUpdate(hint, data);
    m_patternList->OnUpdate(hint, data);
}
