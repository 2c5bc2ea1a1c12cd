/*
 * Draws a Pareto chart from a list of cells and answers tooltip requests over it. Layout computes
 * all positions afresh from the cells, the font and the present size, and both paintEvent and
 * event call it, so tooltips match what is drawn. Setters only replace their data and request a
 * repaint; no layout is kept that could go stale.
 */
#include "admin/widgets/ParetoChart.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace {

// Takes 0xRRGGBB; fromRgb ignores the alpha bits, so the result is opaque.
QColor Colour(uint32_t rgb) {
    return QColor::fromRgb(static_cast<QRgb>(rgb));
}

// ChartRect excludes its right and bottom edges, while a QRect made from two points includes both.
// Left 10 and right 30 become 10 to 29, a width of 20.
QRect ToQRect(const ChartRect& r) {
    return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1));
}

}  // namespace

CParetoChart::CParetoChart(QWidget* parent) : QFrame(parent) {
    setObjectName("ParetoChart");
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setAccessibleName("Chart");
    setMinimumSize(160, 120);
    ReadColors();
}

void CParetoChart::SetCells(std::vector<ParetoCell> cells) {
    m_cells = std::move(cells);
    update();
}

void CParetoChart::SetFormatter(ChartFormatter format) {
    m_format = std::move(format);
    update();
}

void CParetoChart::ReadColors() {
    ChartSystemColours system;
    // rgb() sets the alpha byte to 0xFF; the mask removes it and leaves plain 0xRRGGBB.
    system.window = palette().color(QPalette::Base).rgb() & 0xFFFFFF;
    system.windowText = palette().color(QPalette::Text).rgb() & 0xFFFFFF;
    m_colours = ReadChartColours(system);
    update();
}

// Layout measures with this font and paintEvent draws with it; if the two differed, texts would
// miss their places. A bold parent font is brought back to normal weight.
QFont CParetoChart::ChartFont() const {
    QFont chartFont = parentWidget() ? parentWidget()->font() : font();
    chartFont.setWeight(QFont::Normal);
    return chartFont;
}

ParetoLayout CParetoChart::Layout() const {
    QFontMetrics metrics(ChartFont());
    ChartTextMetrics textMetrics{
        [&](const std::string& text) { return metrics.horizontalAdvance(QString::fromStdString(text)); },
        metrics.height()};
    QRect client = contentsRect();
    // Adds 1 because QRect::right() is the last pixel inside: a chart 160 wide with its one-pixel
    // frame has right() 158 and passes 159.
    return LayOutPareto(m_cells, {client.left(), client.top(), client.right() + 1, client.bottom() + 1},
                        textMetrics, m_options, m_format);
}

void CParetoChart::paintEvent(QPaintEvent* event) {
    {
        // The inner block ends the painter before QFrame::paintEvent opens its own on the same
        // widget; two cannot be active at once. Later steps cover earlier ones: background, bars,
        // lines, markers, texts, then the frame.
        const ParetoLayout layout = Layout();
        QPainter painter(this);
        painter.setFont(ChartFont());
        painter.fillRect(contentsRect(), Colour(m_colours.background));
        auto penOf = [this](ParetoLayout::Pen pen) {
            switch (pen) {
                case ParetoLayout::Pen::kBorder:
                    return Colour(m_colours.borderLine);
                case ParetoLayout::Pen::kLabel:
                    return Colour(m_colours.labelText);
                case ParetoLayout::Pen::kCell:
                    return Colour(m_colours.cellLine);
                case ParetoLayout::Pen::kCumulative:
                    break;
            }
            return Colour(m_colours.cumLine);
        };
        painter.setPen(Colour(m_colours.cellLine));
        painter.setBrush(Colour(m_colours.cellFill));
        for (const ChartRect& bar : layout.bars)
            painter.drawRect(ToQRect(bar));
        for (const auto& line : layout.lines) {
            painter.setPen(penOf(line.pen));
            painter.drawLine(line.x1, line.y1, line.x2, line.y2);
        }
        painter.setPen(Colour(m_colours.cumLine));
        painter.setBrush(Colour(m_colours.cumFill));
        for (const auto& marker : layout.markers)
            painter.drawEllipse(QPoint(marker.x, marker.y), marker.radius, marker.radius);
        painter.setPen(Colour(m_colours.labelText));
        const int height = painter.fontMetrics().height();
        for (const auto& text : layout.texts) {
            QString shown = QString::fromStdString(text.text);
            int width = painter.fontMetrics().horizontalAdvance(shown);
            // For x 100 and a text 30 wide, right alignment starts at 70 and centred at 85.
            int left = text.align == ParetoLayout::Align::kRight    ? text.x - width
                       : text.align == ParetoLayout::Align::kCentre ? text.x - width / 2
                                                                    : text.x;
            // Saving and restoring keeps one text's clip from cutting off the next. A clip with no
            // width means the text is not clipped.
            painter.save();
            if (text.clip.right > text.clip.left) painter.setClipRect(ToQRect(text.clip));
            painter.drawText(QRect(left, text.y, width, height), Qt::AlignLeft | Qt::AlignTop, shown);
            painter.restore();
        }
    }
    QFrame::paintEvent(event);
}

bool CParetoChart::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QFrame::event(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const ParetoLayout layout = Layout();
    if (const ParetoLayout::Tool* tool = layout.ToolAt(help->pos().x(), help->pos().y()))
        QToolTip::showText(help->globalPos(), QString::fromStdString(tool->text), this);
    else
        QToolTip::hideText();
    return true;
}
