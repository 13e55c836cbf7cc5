#include "ui/graph_picture.h"

#include "platform/posix_files.h"

#include <QBuffer>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>

#include <algorithm>

namespace velmora {

GraphPicture::GraphPicture(QWidget* parent) : QWidget(parent) { setPictureSize({ 513, 353 }); }

void GraphPicture::setPictureSize(QSize size)
{
    m_image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    m_image.fill(Qt::transparent);
    m_canvas.drawn = false;
    update();
}

void GraphPicture::Canvas::fillRect(Rgb colour, int left, int top, int right, int bottom)
{
    QImage& image = picture.m_image;
    // Clamped one edge at a time: no sum of caller's numbers, so nothing can wrap.
    const int l = std::max(left, 0), t = std::max(top, 0);
    const int r = std::min(right, image.width()), b = std::min(bottom, image.height());
    if (l >= r || t >= b)
        return;
    const QRgb pixel = 0xFF000000u | (colour & 0xFFFFFFu);
    for (int y = t; y < b; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        std::fill(row + l, row + r, pixel);
    }
    drawn = true;
    picture.update(QRect(l, t, r - l, b - t));
}

bool GraphPicture::savePng(const QString& path) const
{
    // Encoded in memory, then written as every output is: under a temporary name, renamed
    // when whole, an earlier read-only or busy file left alone.
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !m_image.save(&buffer, "PNG"))
        return false;
    PosixFiles files;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(png.constData());
    return writeWhole(files, QFile::encodeName(path).toStdString(),
                      std::span(bytes, static_cast<std::size_t>(png.size())));
}

void GraphPicture::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, m_image);
}

void GraphPicture::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* save = menu.addAction(QStringLiteral("グラフをPNG形式で保存(&S)..."));
    // Nothing to save before the first histogram.
    save->setEnabled(m_canvas.drawn);
    if (menu.exec(event->globalPos()) != save)
        return;
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("グラフの保存"),
                                                      QDir::current().filePath(QStringLiteral("histgram.png")),
                                                      QStringLiteral("PNG (*.png)"));
    if (path.isEmpty())
        return;
    if (!savePng(path))
        QMessageBox::warning(this, QStringLiteral("グラフの保存"),
                             QStringLiteral("ファイルに保存できませんでした。\n") + path);
}

} // namespace velmora
