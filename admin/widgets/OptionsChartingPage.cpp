/*
 * Fills the page's controls from the stored chart settings and writes them back on OK. Show puts
 * one options::ChartChoice into the controls, be it the stored values or the defaults, and until
 * OnOK the user's edits touch only the controls and m_changed. OnOK takes the number field as it
 * stands, so ValidatePage has to have accepted its text first.
 */
#include "admin/widgets/OptionsChartingPage.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "admin/core/HelpIds.h"
#include "admin/core/TrevalloDoc.h"
#include "admin/core/UpdateHints.h"
#include "admin/widgets/OptionsDlg.h"
#include "ui/ColorButton.h"
#include "ui/core/Form.h"

namespace {

using trevallo::ChartColour;

// A framed group of colour buttons under its heading, each beside its label, and the group's check
// box below them. Not a group box: that would label the buttons a second time for a screen reader.
QFrame* Group(QWidget* page, const char* title, std::vector<std::pair<const char*, CColorButton*>> buttons,
              QCheckBox* check) {
    auto* group = new QFrame(page);
    group->setFrameShape(QFrame::StyledPanel);
    auto* grid = new QGridLayout(group);
    grid->addWidget(new QLabel(title, group), 0, 0, 1, 2);
    // Row 0 is the heading across both columns, so buttons start at row 1; a group of two buttons
    // gets its check box in row 3.
    int row = 1;
    for (const auto& [label, button] : buttons) {
        auto* text = new QLabel(label, group);
        text->setBuddy(button);
        // The button was created as a child of the page; from here on the group owns it.
        button->setParent(group);
        button->setMinimumSize(48, 24);
        grid->addWidget(text, row, 0);
        grid->addWidget(button, row++, 1);
    }
    if (check) {
        check->setParent(group);
        grid->addWidget(check, row, 0, 1, 2);
    }
    return group;
}

}  // namespace

COptionsChartingPage::COptionsChartingPage(CTrevalloDoc& document, QWidget* parent)
    : CPropertyPage(help_id::kChartingOptions, parent),
      m_document(document),
      m_systemBackground(new QCheckBox("&Windows Color", this)),
      m_systemLabelText(new QCheckBox("W&indows Color", this)),
      m_transparentCells(new QCheckBox("&Transparent", this)),
      m_maxCells(new QLineEdit(this)),
      m_defaults(new QPushButton("&Defaults", this)) {
    setWindowTitle("Charting");
    // The buttons must exist before the Group calls below look them up through ColorButton. The
    // loop variable is a reference to the pointer, so the assignment fills the array itself.
    for (CColorButton*& button : m_colours) {
        button = new CColorButton(this);
        // The capture copies the pointer, so each handler keeps its own button after the loop. A
        // colour dialog that reports false leaves m_changed as it was.
        connect(button, &QPushButton::clicked, this, [this, button] {
            if (button->ChooseColor()) m_changed = true;
        });
    }
    auto colour = [this](ChartColour which) { return ColorButton(which); };
    auto* grid = new QGridLayout;
    grid->addWidget(
        Group(this, "Background", {{"Color:", colour(ChartColour::kBackground)}}, m_systemBackground), 0, 0);
    grid->addWidget(
        Group(this, "Text Label", {{"Color:", colour(ChartColour::kLabelText)}}, m_systemLabelText), 0, 1);
    grid->addWidget(Group(this, "Cells",
                          {{"Fill Color:", colour(ChartColour::kCellFill)},
                           {"Line Color:", colour(ChartColour::kCellLine)}},
                          m_transparentCells),
                    1, 0);
    // No check box here or under Border: these colours cannot follow the system or be transparent.
    grid->addWidget(Group(this, "Cumulative Percent Line",
                          {{"Fill Color:", colour(ChartColour::kCumPercentFill)},
                           {"Line Color:", colour(ChartColour::kCumPercentLine)}},
                          nullptr),
                    1, 1);
    grid->addWidget(Group(this, "Border", {{"Line Color:", colour(ChartColour::kBorderLine)}}, nullptr), 2,
                    0);

    auto* cellsLabel = new QLabel("Max Cells:", this);
    cellsLabel->setBuddy(m_maxCells);
    m_maxCells->setMaximumWidth(m_maxCells->fontMetrics().horizontalAdvance("0000") * 2);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(cellsLabel);
    bottom->addWidget(m_maxCells);
    bottom->addStretch(1);
    bottom->addWidget(m_defaults);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(bottom);

    // Uses clicked, which setChecked does not emit, so filling the page through Show is not taken
    // for a change by the user.
    for (QCheckBox* check : {m_systemBackground, m_systemLabelText, m_transparentCells})
        connect(check, &QCheckBox::clicked, this, [this] {
            m_changed = true;
            UpdateEnabling();
        });
    // Likewise textEdited, unlike textChanged, stays silent when Show calls setText.
    connect(m_maxCells, &QLineEdit::textEdited, this, [this] { m_changed = true; });
    connect(m_defaults, &QPushButton::clicked, this, [this] {
        // Only the controls change here; nothing is stored until OnOK. Show leaves m_changed
        // alone, so it is set by hand, even if the defaults equal what was shown.
        Show(options::ChartDefaults());
        m_changed = true;
    });
}

// The index into choice.colours is the ChartColour value, the same index ColorButton uses, so both
// arrays must keep the order of that enum.
void COptionsChartingPage::Show(const options::ChartChoice& choice) {
    for (size_t i = 0; i < std::size(m_colours); ++i)
        m_colours[i]->SetColorValue(choice.colours[i]);
    m_systemBackground->setChecked(choice.systemBackground);
    m_systemLabelText->setChecked(choice.systemLabelText);
    m_transparentCells->setChecked(choice.transparentCells);
    m_maxCells->setText(QString::number(choice.maxCells));
    // Needed because setChecked does not emit clicked, and the handler that would adjust the
    // buttons does not run.
    UpdateEnabling();
}

// A disabled button keeps its colour, and OnOK still passes it on with the check box, so the
// choice is not lost while the box is ticked. For the cells only the fill is switched off; the
// line colour stays open to change.
void COptionsChartingPage::UpdateEnabling() {
    ColorButton(ChartColour::kBackground)->setEnabled(!m_systemBackground->isChecked());
    ColorButton(ChartColour::kLabelText)->setEnabled(!m_systemLabelText->isChecked());
    ColorButton(ChartColour::kCellFill)->setEnabled(!m_transparentCells->isChecked());
}

void COptionsChartingPage::OnInitPage() {
    Show(options::LoadChart());
    m_changed = false;
}

// CanLeavePage gives the same answer, so a refused number brings up its message there too.
bool COptionsChartingPage::ValidatePage() {
    if (std::optional<std::string> refusal =
            DialogIntRefusal(m_maxCells->text().toStdString(), options::kMinCells, options::kMaxCells))
        return RefuseCount(m_maxCells, *refusal);
    return true;
}

void COptionsChartingPage::OnOK() {
    options::ChartChoice choice;
    for (size_t i = 0; i < std::size(m_colours); ++i)
        choice.colours[i] = m_colours[i]->ColorValue();
    choice.systemBackground = m_systemBackground->isChecked();
    choice.systemLabelText = m_systemLabelText->isChecked();
    choice.transparentCells = m_transparentCells->isChecked();
    // Dereferenced without a test: this relies on ValidatePage having passed the same text.
    choice.maxCells = *ParseDialogInt(m_maxCells->text().toStdString());
    options::StoreChart(choice);
    // Sent after StoreChart, so a view that reads the settings again on this hint finds the new
    // values. Changing a value and then changing it back still counts as a change.
    if (m_changed) m_document.UpdateAllViews(HINT_CHART_SETTINGS);
}
