#pragma once

#include "engine/graph_canvas.h"

#include <QImage>
#include <QWidget>

#include <optional>

namespace velmora {

// The picture the histogram is drawn on: an image of the widget's own size, empty (transparent)
// until something is drawn. Its context menu saves the image as PNG and chooses how the bars are
// scaled; over a histogram, a tooltip reads out the value and count under the pointer.
class GraphPicture : public QWidget
{
    Q_OBJECT

public:
    explicit GraphPicture(QWidget* parent = nullptr);

    // Gives the picture a new, empty image of this size.
    void setPictureSize(QSize size);
    const QImage& image() const { return m_image; }
    GraphCanvas& canvas() { return m_canvas; }
    bool drawn() const { return m_canvas.drawn; }
    // Writes the image as a PNG file, by the rules of every output. Empty when done; else why
    // not, in plain words, the earlier file then left as it was.
    QString savePng(const QString& path) const;

    GraphScale scale() const { return m_scale; }
    // Histograms are drawn at `scale` from now on, the one shown at once.
    void setScale(GraphScale scale);
    // What the tooltip says at column x of the last histogram drawn: the value and its count; empty
    // where there is no bar, or before the first histogram.
    QString readoutAt(int x) const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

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
    };

    // Shows the readout at `pos` as a tooltip, or hides the tooltip where there is none.
    void showReadout(QPoint pos, QPoint globalPos);

    QImage m_image;
    Canvas m_canvas{ *this };
    std::optional<Shown> m_shown;
    // Chosen in the context menu; kept until the window closes.
    GraphScale m_scale = GraphScale::Divisor;
};

} // namespace velmora
