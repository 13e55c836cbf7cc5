#pragma once

#include "engine/graph_canvas.h"

#include <QImage>
#include <QWidget>

namespace velmora {

// The picture the histogram is drawn on: an image of the widget's own size, empty (transparent)
// until something is drawn. Its context menu saves the image as PNG.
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
    // Writes the image as a PNG file, by the rules of every output; false when it cannot be
    // written, the earlier file then left as it was.
    bool savePng(const QString& path) const;

protected:
    void paintEvent(QPaintEvent* event) override;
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
    };

    QImage m_image;
    Canvas m_canvas{ *this };
};

} // namespace velmora
