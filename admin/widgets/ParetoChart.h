// The Pareto chart of a report: paints what ParetoLayout places, in the "Charting" colours (the
// system colours taken from the palette's base and text), and shows each bar's and point's tooltip.
#pragma once

#include <QFrame>

#include <vector>

#include "admin/core/ChartColours.h"
#include "admin/core/ParetoLayout.h"

class CParetoChart : public QFrame {
    Q_OBJECT
  public:
    explicit CParetoChart(QWidget* parent = nullptr);

    void SetCells(std::vector<ParetoCell> cells);
    void RemoveAllCells() { SetCells({}); }
    const std::vector<ParetoCell>& Cells() const { return m_cells; }
    // The value text of the scale and of the points' tooltips; grouped numbers without one.
    void SetFormatter(ChartFormatter format);
    // Takes the colours from the settings again.
    void ReadColors();
    const ChartColours& Colours() const { return m_colours; }

    // Where the parts are at the present size.
    ParetoLayout Layout() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

  private:
    QFont ChartFont() const;

    std::vector<ParetoCell> m_cells;
    ChartFormatter m_format;
    ParetoOptions m_options;
    ChartColours m_colours{};
};
