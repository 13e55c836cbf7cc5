#include "ui/graph_picture.h"

#include "engine/histogram.h"
#include "platform/posix_files.h"

#include <QBuffer>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHelpEvent>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

namespace velmora {

GraphPicture::GraphPicture(QWidget* parent) : QWidget(parent)
{
    setPictureSize({ 513, 353 });
    // Moves without a button pressed keep an open readout on the bar under the pointer.
    setMouseTracking(true);
}

void GraphPicture::setPictureSize(QSize size)
{
    m_image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    m_image.fill(Qt::transparent);
    m_canvas.drawn = false;
    m_shown.reset();
    update();
}

void GraphPicture::Canvas::drewHistogram(const PixelCounts& counts, std::uint8_t divisor)
{
    picture.m_shown = Shown{ counts, divisor };
}

void GraphPicture::setScale(GraphScale scale)
{
    m_scale = scale;
    if (m_shown) {
        const Shown shown = *m_shown; // drawing tells the canvas again, which assigns m_shown
        DrawHistogram(m_canvas, shown.counts, scale, shown.divisor);
    }
}

QString GraphPicture::readoutAt(int x) const
{
    if (!m_shown || x < 0 || x >= 512)
        return {};
    const int value = x / 2;
    // Grouped by threes, the same on every machine: counts run into the millions.
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::DefaultNumberOptions);
    return QStringLiteral("値: %1\n画素数: %2")
        .arg(value)
        .arg(c.toString(qulonglong(m_shown->counts[std::size_t(value)])));
}

void GraphPicture::showReadout(QPoint pos, QPoint globalPos)
{
    const QString text = readoutAt(pos.x());
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(globalPos, text, this);
}

bool GraphPicture::event(QEvent* event)
{
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    showReadout(help->pos(), help->globalPos());
    return true;
}

void GraphPicture::mouseMoveEvent(QMouseEvent* event)
{
    if (QToolTip::isVisible())
        showReadout(event->position().toPoint(), event->globalPosition().toPoint());
    QWidget::mouseMoveEvent(event);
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

QString GraphPicture::savePng(const QString& path) const
{
    // Encoded in memory, then written as every output is: under a temporary name, renamed
    // when whole, an earlier read-only or busy file left alone.
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !m_image.save(&buffer, "PNG"))
        return QStringLiteral("The picture could not be encoded");
    PosixFiles files;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(png.constData());
    if (writeWhole(files, QFile::encodeName(path).toStdString(),
                   std::span(bytes, static_cast<std::size_t>(png.size()))))
        return {};
    return QString::fromStdString(reasonText(files.lastError()));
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
    menu.addSeparator();
    // Two choices that exclude each other; with neither, the bars are divided by the scaling.
    QAction* fit = menu.addAction(QStringLiteral("最大の棒に合わせる(&F)"));
    fit->setCheckable(true);
    fit->setChecked(m_scale == GraphScale::Fit);
    QAction* log = menu.addAction(QStringLiteral("対数の高さ(&L)"));
    log->setCheckable(true);
    log->setChecked(m_scale == GraphScale::Log);
    QAction* chosen = menu.exec(event->globalPos());
    if (chosen == fit || chosen == log) {
        const GraphScale picked = chosen == fit ? GraphScale::Fit : GraphScale::Log;
        setScale(m_scale == picked ? GraphScale::Divisor : picked);
        return;
    }
    if (chosen != save)
        return;
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("グラフの保存"),
                                                      QDir::current().filePath(QStringLiteral("histgram.png")),
                                                      QStringLiteral("PNG (*.png)"));
    if (path.isEmpty())
        return;
    if (const QString why = savePng(path); !why.isEmpty())
        QMessageBox::warning(this, QStringLiteral("グラフの保存"),
                             QStringLiteral("ファイルに保存できませんでした。\n") + path + QStringLiteral(": ") + why);
}

} // namespace velmora
