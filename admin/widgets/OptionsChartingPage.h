// The Options sheet's "Charting" page: the seven chart colours, three of which may follow the
// system's colours instead, and the most bars a Pareto chart shows. After OK with a change every
// view is told (hint 10), so charts are drawn again.
#pragma once

#include "admin/core/OptionsRules.h"
#include "ui/PropertyPage.h"

class CColorButton;
class CTrevalloDoc;
class QCheckBox;
class QLineEdit;
class QPushButton;

class COptionsChartingPage : public CPropertyPage {
    Q_OBJECT
  public:
    explicit COptionsChartingPage(CTrevalloDoc& document, QWidget* parent = nullptr);

    CColorButton* ColorButton(trevallo::ChartColour which) const {
        return m_colours[static_cast<size_t>(which)];
    }
    QCheckBox* SystemBackground() const { return m_systemBackground; }
    QCheckBox* SystemLabelText() const { return m_systemLabelText; }
    QCheckBox* TransparentCells() const { return m_transparentCells; }
    QLineEdit* MaxCells() const { return m_maxCells; }
    QPushButton* Defaults() const { return m_defaults; }

    bool ValidatePage() override;
    bool CanLeavePage() override { return ValidatePage(); }
    void OnOK() override;

  protected:
    void OnInitPage() override;

  private:
    void Show(const options::ChartChoice& choice);
    // A colour that follows the system's has no button of its own to press.
    void UpdateEnabling();

    CTrevalloDoc& m_document;
    CColorButton* m_colours[7];
    QCheckBox* m_systemBackground;
    QCheckBox* m_systemLabelText;
    QCheckBox* m_transparentCells;
    QLineEdit* m_maxCells;
    QPushButton* m_defaults;
    bool m_changed = false;
};
