#pragma once

#include "engine/output/graph_canvas.h"
#include "engine/working_state.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

namespace velmora {

// The histogram's graph. The engine draws on a 513 × 353 picture (image(), the pixels
// velmora-batch --graph saves); the widget shows the same bars drawn afresh for the screen: at its
// device pixel ratio, in the palette's colours, with the values under the axis, the scale named,
// and on request the cumulative curve and each input's own histogram. The plot lies at the
// widget's top left; the axes' labels take a margin at the right and the bottom.
//
// Its context menu saves the picture as PNG and the counts as CSV, chooses the scale and the
// curves; the pointer's tooltip, and the cursor the keyboard moves once the graph has the focus,
// read out a value's count, percentage and cumulative percentage.
class GraphPicture : public QWidget
{
    Q_OBJECT

public:
    // Room for the axes' labels beside the 513 × 353 plot.
    static constexpr int kRightMargin = 71, kBottomMargin = 16;
    // Inputs' histograms drawn at most over the summed one: more lines are no longer told apart.
    static constexpr std::size_t kMostCompared = 8;

    explicit GraphPicture(QWidget* parent = nullptr);

    // Gives the picture a new, empty image of this size.
    void setPictureSize(QSize size);
    const QImage& image() const { return m_image; }
    GraphCanvas& canvas() { return m_canvas; }
    bool drawn() const { return m_canvas.drawn; }
    // Writes the graph as a PNG file, by the rules of every output: once a histogram is on show,
    // as the window draws it (exported(), at the screen's pixel ratio); before, the picture as
    // drawn on the canvas. Empty when done; else why not, in plain words, the earlier file then
    // left as it was.
    QString savePng(const QString& path) const;
    // The graph as the window shows it, axes, scale and curves, with the widget set by
    // setCaption() (the statistics) under it, on the window's colour: without the keyboard's
    // cursor and the hint on cut bars, which speak to the user at the screen.
    QImage exported(qreal ratio) const;
    // The widget whose text exported() draws under the graph, where it stands in the window.
    void setCaption(QWidget* caption) { m_caption = caption; }
    // How many bars the divisor's scale cuts at the top of the plot; 0 at the other scales.
    int cutBars() const;
    // The counts on show as CSV (RFC 4180): Value, one column per input of the run, Total,
    // Cumulative %, as velmora-batch --table has them. Empty before the first histogram.
    QByteArray countsCsv() const;
    // Writes countsCsv() as every output is written; empty when done, else why not.
    QString saveCsv(const QString& path) const;

    // Cleared, for the run about to start to add each input's own counts to: the next histogram
    // drawn takes them as its inputs' (RunContext::histogramColumns).
    std::vector<HistogramColumn>* columnsOfNextHistogram();
    // The inputs' counts of the histogram on show, in the run's order.
    const std::vector<HistogramColumn>& columns() const { return m_columns; }

    GraphScale scale() const { return m_scale; }
    // Histograms are drawn at `scale` from now on, the one shown at once.
    void setScale(GraphScale scale);
    bool cumulative() const { return m_cumulative; }
    void setCumulative(bool on);
    // Whether the inputs' histograms are drawn: only with 1 to kMostCompared inputs.
    bool comparing() const { return m_comparing && comparable(); }
    bool comparable() const { return !m_columns.empty() && m_columns.size() <= kMostCompared; }
    void setComparing(bool on);
    // The scale as the graph names it: "除数 5", "最大基準", "対数" (divisor 5, fit, log).
    QString scaleName() const;

    // The value the keyboard's cursor stands on, or nothing before the graph had the focus.
    std::optional<int> cursor() const { return m_cursor; }
    // What the tooltip says at column x of the last histogram drawn: the value, its count, its
    // share and the share up to it; empty where there is no bar, or before the first histogram.
    QString readoutAt(int x) const;
    QString readoutOf(int value) const;

    // The widget as it paints itself, at `ratio` physical pixels to the logical one: bars and
    // curves are placed in physical rows, not scaled from a picture at ratio 1.
    QImage render(qreal ratio) const;

signals:
    // A histogram was drawn from these counts (not a redraw at another scale).
    void histogramShown(const velmora::PixelCounts& counts);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    struct Canvas : GraphCanvas
    {
        GraphPicture& picture;
        bool drawn = false;
        explicit Canvas(GraphPicture& p) : picture(p) { }
        int width() const override { return picture.m_image.width(); }
        int height() const override { return picture.m_image.height(); }
        void fillRect(Rgb colour, int left, int top, int right, int bottom) override;
        GraphScale scale() const override { return picture.m_scale; }
        void drewHistogram(const PixelCounts& counts, std::uint8_t divisor) override;
    };
    // What the histogram on show was drawn from.
    struct Shown
    {
        PixelCounts counts;
        std::uint8_t divisor;
        std::uint64_t total;
    };

    // Shows the readout at `pos` as a tooltip, or hides the tooltip where there is none.
    void showReadout(QPoint pos, QPoint globalPos);
    // `forScreen`: with the keyboard's cursor and the hint on cut bars.
    void paintView(QPainter& painter, qreal ratio, bool forScreen = true) const;
    void saveWithDialog(bool csv);
    void moveCursor(int value);

    QImage m_image;
    Canvas m_canvas{ *this };
    std::optional<Shown> m_shown;
    std::vector<HistogramColumn> m_columns, m_nextColumns;
    bool m_redrawing = false;
    // Chosen in the context menu; kept until the window closes.
    GraphScale m_scale = GraphScale::Divisor;
    bool m_cumulative = false, m_comparing = false;
    std::optional<int> m_cursor;
    QPointer<QWidget> m_caption;
};

} // namespace velmora
