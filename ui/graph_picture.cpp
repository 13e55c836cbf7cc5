#include "ui/graph_picture.h"

#include "engine/ops/histogram.h"
#include "platform/posix_files.h"

#include <QBuffer>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHelpEvent>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <array>
#include <cmath>

namespace velmora {

namespace {
    // The plot's rows: bars stand on the axis mark, which lies on the 9th row from the bottom.
    constexpr int kPlotWidth = 512, kMarkRow = 344, kRoom = 344;

    // Grouped by threes, the same on every machine: counts run into the millions.
    QString grouped(std::uint64_t n)
    {
        QLocale c = QLocale::c();
        c.setNumberOptions(QLocale::DefaultNumberOptions);
        return c.toString(qulonglong(n));
    }

    // part / whole as a percentage with three decimals, exact to the last digit shown.
    QString percent(std::uint64_t part, std::uint64_t whole)
    {
        if (whole == 0)
            return QStringLiteral("-");
        __extension__ using Wide = unsigned __int128;
        const Wide thousandths = (Wide(part) * 100000 + whole / 2) / whole;
        return QStringLiteral("%1.%2")
            .arg(qulonglong(thousandths / 1000))
            .arg(qulonglong(thousandths % 1000), 3, 10, QLatin1Char('0'));
    }

    // Eight colours told apart also by the colour-blind (Okabe and Ito's), made lighter on a dark
    // base so that they stand out from it.
    QColor lineColour(std::size_t i, const QPalette& palette)
    {
        static constexpr std::array<QRgb, GraphPicture::kMostCompared> kColours{
            0xE69F00, 0x56B4E9, 0x009E73, 0xD55E00, 0x0072B2, 0xCC79A7, 0xF0E442, 0x000000
        };
        const bool dark = palette.color(QPalette::Base).lightness() < 128;
        if (i == kColours.size() - 1)
            return palette.color(QPalette::Text); // black, or white on a dark base
        const QColor c(kColours[i]);
        return dark ? c.lighter(140) : c;
    }

    // The design's colours, white plot, blue bars, red mark row, wherever the palette is light;
    // on a dark palette the plot takes the palette's base, highlight and text instead, so that it
    // does not glare.
    struct PlotColours
    {
        QColor back, bar, mark;
    };
    PlotColours plotColours(const QPalette& palette)
    {
        if (palette.color(QPalette::Base).lightness() >= 128)
            return { QColor(255, 255, 255), QColor(0, 0, 255), QColor(255, 0, 0) };
        return { palette.color(QPalette::Base), palette.color(QPalette::Highlight), palette.color(QPalette::Text) };
    }

    QString csvField(const QString& text)
    {
        if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n'))
            && !text.contains(QLatin1Char('\r')))
            return text;
        QString quoted = text;
        quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
        return QLatin1Char('"') + quoted + QLatin1Char('"');
    }

    QString writeBytes(const QString& path, const QByteArray& bytes)
    {
        // Written as every output is: under a temporary name, renamed when whole, an earlier
        // read-only or busy file left alone.
        PosixFiles files;
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData());
        const FileStatus written = writeWhole(files, QFile::encodeName(path).toStdString(),
                                              std::span(data, static_cast<std::size_t>(bytes.size())));
        if (written)
            return {};
        return QString::fromStdString(reasonText(written.error));
    }
} // namespace

GraphPicture::GraphPicture(QWidget* parent) : QWidget(parent)
{
    setPictureSize({ 513, 353 });
    resize(513 + kRightMargin, 353 + kBottomMargin);
    // Moves without a button pressed keep an open readout on the bar under the pointer.
    setMouseTracking(true);
    // Tab reaches the graph, whose cursor the arrow keys then move.
    setFocusPolicy(Qt::StrongFocus);
}

void GraphPicture::setPictureSize(QSize size)
{
    m_image = QImage(size, QImage::Format_ARGB32_Premultiplied);
    m_image.fill(Qt::transparent);
    m_canvas.drawn = false;
    m_shown.reset();
    m_columns.clear();
    update();
}

std::vector<HistogramColumn>* GraphPicture::columnsOfNextHistogram()
{
    m_nextColumns.clear();
    return &m_nextColumns;
}

void GraphPicture::Canvas::drewHistogram(const PixelCounts& counts, std::uint8_t divisor)
{
    std::uint64_t total = 0;
    for (const std::uint64_t c : counts)
        total += c;
    picture.m_shown = Shown{ counts, divisor, total };
    if (picture.m_redrawing)
        return;
    picture.m_columns = std::move(picture.m_nextColumns);
    picture.m_nextColumns.clear();
    picture.update();
    emit picture.histogramShown(counts);
}

void GraphPicture::setScale(GraphScale scale)
{
    m_scale = scale;
    if (m_shown) {
        const Shown shown = *m_shown; // drawing tells the canvas again, which assigns m_shown
        m_redrawing = true;
        DrawHistogram(m_canvas, shown.counts, scale, shown.divisor);
        m_redrawing = false;
    }
    update();
}

void GraphPicture::setCumulative(bool on)
{
    m_cumulative = on;
    update();
}

void GraphPicture::setComparing(bool on)
{
    m_comparing = on;
    update();
}

QString GraphPicture::scaleName() const
{
    switch (m_scale) {
    case GraphScale::Fit:
        return tr("最大基準");
    case GraphScale::Log:
        return tr("対数");
    case GraphScale::Divisor:
        break;
    }
    const int divisor = m_shown ? m_shown->divisor : 1;
    return tr("除数 %1").arg(divisor == 0 ? 256 : divisor);
}

QString GraphPicture::readoutAt(int x) const
{
    if (x < 0 || x >= kPlotWidth)
        return {};
    return readoutOf(x / 2);
}

QString GraphPicture::readoutOf(int value) const
{
    if (!m_shown || value < 0 || value > 255)
        return {};
    std::uint64_t upTo = 0;
    for (int v = 0; v <= value; ++v)
        upTo += m_shown->counts[std::size_t(v)];
    const std::uint64_t count = m_shown->counts[std::size_t(value)];
    return tr("値: %1\n画素数: %2\n割合: %3 %\n累積: %4 %")
        .arg(value)
        .arg(grouped(count), percent(count, m_shown->total), percent(upTo, m_shown->total));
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

void GraphPicture::moveCursor(int value)
{
    m_cursor = std::clamp(value, 0, 255);
    const QString text = readoutOf(*m_cursor);
    setAccessibleDescription(text); // what a screen reader says of the graph
    update();
}

void GraphPicture::keyPressEvent(QKeyEvent* event)
{
    if (!m_shown) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int at = m_cursor.value_or(0);
    switch (event->key()) {
    case Qt::Key_Left:
        moveCursor(at - 1);
        break;
    case Qt::Key_Right:
        moveCursor(at + 1);
        break;
    // As on a slider: Page Up goes up the values, Page Down down.
    case Qt::Key_PageUp:
        moveCursor(at + 16);
        break;
    case Qt::Key_PageDown:
        moveCursor(at - 16);
        break;
    case Qt::Key_Home:
        moveCursor(0);
        break;
    case Qt::Key_End:
        moveCursor(255);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

void GraphPicture::focusInEvent(QFocusEvent* event)
{
    if (m_shown && !m_cursor)
        moveCursor(0);
    update();
    QWidget::focusInEvent(event);
}

void GraphPicture::focusOutEvent(QFocusEvent* event)
{
    update();
    QWidget::focusOutEvent(event);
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
    QByteArray png;
    QBuffer buffer(&png);
    const QImage picture = m_shown ? exported(devicePixelRatioF()) : m_image;
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG"))
        return tr("画像を PNG に変換できません");
    return writeBytes(path, png);
}

QImage GraphPicture::exported(qreal ratio) const
{
    QRect area(QPoint(0, 0), size());
    const bool withCaption = m_caption && !m_caption->isHidden() && m_caption->parentWidget() == parentWidget();
    const QPoint captionAt = withCaption ? m_caption->pos() - pos() : QPoint();
    if (withCaption)
        area |= QRect(captionAt, m_caption->size());
    QImage out(area.size() * ratio, QImage::Format_RGB32);
    out.setDevicePixelRatio(ratio);
    // Viewers that read the resolution show it at the size the window shows it.
    const int dotsPerMetre = int(std::lround(ratio * 96 / 0.0254));
    out.setDotsPerMeterX(dotsPerMetre);
    out.setDotsPerMeterY(dotsPerMetre);
    out.fill(palette().color(QPalette::Window));
    QPainter painter(&out);
    painter.translate(-area.topLeft());
    paintView(painter, ratio, false);
    painter.setRenderHints(QPainter::Antialiasing, false);
    if (withCaption)
        m_caption->render(&painter, captionAt, QRegion(), QWidget::DrawChildren);
    return out;
}

int GraphPicture::cutBars() const
{
    if (!m_shown || m_scale != GraphScale::Divisor)
        return 0;
    return int(std::count_if(m_shown->counts.begin(), m_shown->counts.end(), [this](std::uint64_t c) {
        return barRows(c, 0, GraphScale::Divisor, m_shown->divisor, kRoom) > std::uint64_t(kRoom);
    }));
}

QByteArray GraphPicture::countsCsv() const
{
    if (!m_shown)
        return {};
    QString csv = QStringLiteral("Value");
    for (const HistogramColumn& column : m_columns)
        csv += QLatin1Char(',') + csvField(QFile::decodeName(column.input.c_str()));
    csv += QStringLiteral(",Total,Cumulative %\r\n");
    std::uint64_t upTo = 0;
    for (std::size_t v = 0; v < 256; ++v) {
        csv += QString::number(v);
        for (const HistogramColumn& column : m_columns)
            csv += QLatin1Char(',') + QString::number(column.counts[v]);
        upTo += m_shown->counts[v];
        csv += QLatin1Char(',') + QString::number(m_shown->counts[v]) + QLatin1Char(',') + percent(upTo, m_shown->total)
            + QStringLiteral("\r\n");
    }
    return csv.toUtf8();
}

QString GraphPicture::saveCsv(const QString& path) const { return writeBytes(path, countsCsv()); }

QImage GraphPicture::render(qreal ratio) const
{
    QImage out(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(ratio);
    out.fill(Qt::transparent);
    QPainter painter(&out);
    paintView(painter, ratio);
    return out;
}

void GraphPicture::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!m_shown) {
        // Drawn on by hand, not from counts: shown as drawn.
        painter.drawImage(0, 0, m_image);
        return;
    }
    paintView(painter, devicePixelRatioF());
}

void GraphPicture::paintView(QPainter& painter, qreal ratio, bool forScreen) const
{
    const QPalette& pal = palette();
    const PlotColours colours = plotColours(pal);
    const QRect plot(0, 0, m_image.width(), m_image.height());
    painter.fillRect(plot, colours.back);
    if (!m_shown)
        return;
    const PixelCounts& counts = m_shown->counts;
    const std::uint64_t tallest = *std::max_element(counts.begin(), counts.end());

    // Bars in physical rows: at ratio 2 a fitted bar is placed to half a logical row.
    const int room = int(std::lround(kRoom * ratio));
    for (int v = 0; v < 256; ++v) {
        std::uint64_t rows = barRows(counts[std::size_t(v)], tallest, m_scale, m_shown->divisor, room);
        if (m_scale == GraphScale::Divisor)
            rows = rows > std::uint64_t(kRoom) ? std::uint64_t(room) : std::uint64_t(std::lround(double(rows) * ratio));
        rows = std::min<std::uint64_t>(rows, std::uint64_t(room));
        if (rows == 0)
            continue;
        const qreal height = qreal(rows) / ratio;
        painter.fillRect(QRectF(2 * v, kMarkRow - height, 2, height), colours.bar);
    }
    painter.fillRect(QRect(0, kMarkRow, kPlotWidth, 1), colours.mark);
    // A bar the divisor cuts at the top ends in the mark's colour, so that a solid block reads
    // as cut, not as the counts.
    const int cut = cutBars();
    if (cut > 0) {
        for (int v = 0; v < 256; ++v)
            if (barRows(m_shown->counts[std::size_t(v)], 0, GraphScale::Divisor, m_shown->divisor, kRoom)
                > std::uint64_t(kRoom))
                painter.fillRect(QRect(2 * v, 0, 2, 3), colours.mark);
    }

    // The values under the axis, and the scale in the corner.
    QFont small = font();
    small.setPixelSize(11);
    painter.setFont(small);
    painter.setPen(pal.color(QPalette::WindowText));
    const int labelTop = plot.bottom() + 1;
    for (const int v : { 0, 64, 128, 192, 255 }) {
        const int centre = 2 * v + 1;
        painter.fillRect(QRect(centre, kMarkRow + 1, 1, 3), pal.color(QPalette::Text));
        QRect box(centre - 20, labelTop, 40, kBottomMargin);
        Qt::Alignment align = Qt::AlignHCenter;
        // The end labels stay within the plot's width, clear of the scale's name at the right.
        if (v == 0) {
            box.moveLeft(0);
            align = Qt::AlignLeft;
        } else if (v == 255) {
            box.moveRight(kPlotWidth - 1);
            align = Qt::AlignRight;
        }
        painter.drawText(box, int(align | Qt::AlignVCenter), QString::number(v));
    }
    const QRect corner(plot.right() + 4, labelTop, kRightMargin - 4, kBottomMargin);
    painter.drawText(corner, int(Qt::AlignRight | Qt::AlignVCenter), scaleName());

    painter.setRenderHint(QPainter::Antialiasing);
    if (m_cumulative && m_shown->total > 0) {
        // 0 % on the axis, 100 % on the top row of the room, with its own axis at the right.
        QPainterPath curve(QPointF(0, kMarkRow));
        std::uint64_t upTo = 0;
        for (int v = 0; v < 256; ++v) {
            upTo += counts[std::size_t(v)];
            const double share = double(upTo) / double(m_shown->total);
            curve.lineTo(QPointF(2 * v + 2, kMarkRow - kRoom * share));
        }
        painter.setPen(QPen(pal.color(QPalette::Text), 1.5));
        painter.drawPath(curve);
        painter.setPen(pal.color(QPalette::WindowText));
        for (const int p : { 0, 50, 100 }) {
            const qreal y = kMarkRow - kRoom * p / 100.0;
            painter.fillRect(QRectF(kPlotWidth, y, 3, 1), pal.color(QPalette::WindowText));
            const QRectF box(kPlotWidth + 5, std::max<qreal>(y - 7, 0), kRightMargin - 6, 14);
            painter.drawText(box, int(Qt::AlignLeft | Qt::AlignVCenter), QStringLiteral("%1 %").arg(p));
        }
    }

    if (comparing()) {
        // Each input as shares of its own total, all on one scale: the largest share anywhere
        // fills the room.
        double largest = 0;
        std::vector<double> totals;
        for (const HistogramColumn& column : m_columns) {
            std::uint64_t total = 0;
            for (const std::uint64_t c : column.counts)
                total += c;
            totals.push_back(double(total));
            for (const std::uint64_t c : column.counts)
                if (total > 0)
                    largest = std::max(largest, double(c) / double(total));
        }
        const QFontMetrics metrics(small);
        int widest = 0;
        for (const HistogramColumn& column : m_columns)
            widest = std::max(widest,
                              metrics.horizontalAdvance(QFileInfo(QFile::decodeName(column.input.c_str())).fileName()));
        widest = std::min(widest + 2, 300); // a little to spare: drawn text may round wider
        const int lineHeight = metrics.height();
        const QRect legend(kPlotWidth - widest - 28, 2, widest + 26, int(m_columns.size()) * lineHeight + 4);
        for (std::size_t i = 0; i < m_columns.size(); ++i) {
            const QColor colour = lineColour(i, pal);
            if (totals[i] > 0 && largest > 0) {
                QPainterPath line;
                for (int v = 0; v < 256; ++v) {
                    const double share = double(m_columns[i].counts[std::size_t(v)]) / totals[i] / largest;
                    const QPointF at(2 * v + 1, kMarkRow - kRoom * share);
                    if (v == 0)
                        line.moveTo(at);
                    else
                        line.lineTo(at);
                }
                painter.setPen(QPen(colour, 1.5));
                painter.drawPath(line);
            }
        }
        QColor back = pal.color(QPalette::Base);
        back.setAlpha(220);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.fillRect(legend, back);
        for (std::size_t i = 0; i < m_columns.size(); ++i) {
            const int y = legend.top() + 2 + int(i) * lineHeight;
            painter.fillRect(QRect(legend.left() + 4, y + lineHeight / 2 - 1, 16, 3), lineColour(i, pal));
            const QString name = QFileInfo(QFile::decodeName(m_columns[i].input.c_str())).fileName();
            painter.setPen(pal.color(QPalette::Text));
            painter.drawText(QRect(legend.left() + 24, y, widest, lineHeight), int(Qt::AlignLeft | Qt::AlignVCenter),
                             metrics.elidedText(name, Qt::ElideMiddle, widest));
        }
    }

    if (cut > 0 && forScreen) {
        // Said in the plot, where the eye is, with the way to fit them: at the scaling of 1, any
        // ordinary picture is one solid block.
        const QFontMetrics metrics(small);
        const QString text = tr("棒が上端で切れています (右クリック: 最大の棒に合わせる)");
        QRect box = metrics.boundingRect(text).adjusted(-4, -2, 4, 2);
        box.moveCenter(QPoint(kPlotWidth / 2, 0));
        box.moveTop(4); // below the cut bars' ends
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.fillRect(box, pal.color(QPalette::ToolTipBase));
        painter.setPen(pal.color(QPalette::ToolTipText));
        painter.drawText(box, int(Qt::AlignCenter), text);
    }

    if (m_cursor && hasFocus() && forScreen) {
        painter.setRenderHint(QPainter::Antialiasing, false);
        const int v = *m_cursor;
        painter.setPen(QPen(pal.color(QPalette::Text), 1, Qt::DotLine));
        painter.drawRect(QRect(2 * v - 1, 0, 3, kMarkRow));
        const QFontMetrics metrics(small);
        const QString text = readoutOf(v);
        QRect box = metrics.boundingRect(QRect(0, 0, 300, 200), Qt::AlignLeft, text).adjusted(-4, -3, 4, 3);
        // Kept clear of the cursor: on the far side of the plot.
        box.moveTopLeft(v < 128 ? QPoint(kPlotWidth - box.width() - 2, 2) : QPoint(2, 2));
        if (comparing() && v < 128)
            box.moveTopLeft(QPoint(2, 2));
        painter.fillRect(box, pal.color(QPalette::ToolTipBase));
        painter.setPen(pal.color(QPalette::ToolTipText));
        painter.drawText(box.adjusted(4, 3, -4, -3), Qt::AlignLeft, text);
    }
}

void GraphPicture::saveWithDialog(bool csv)
{
    const QString title = csv ? tr("画素数の保存") : tr("グラフの保存");
    const QString path = QFileDialog::getSaveFileName(
        this, title, QDir::current().filePath(csv ? QStringLiteral("histgram.csv") : QStringLiteral("histgram.png")),
        csv ? QStringLiteral("CSV (*.csv)") : QStringLiteral("PNG (*.png)"));
    if (path.isEmpty())
        return;
    if (const QString why = csv ? saveCsv(path) : savePng(path); !why.isEmpty())
        QMessageBox::warning(this, title, tr("ファイルに保存できませんでした。\n") + path + QStringLiteral(": ") + why);
}

void GraphPicture::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* save = menu.addAction(tr("グラフをPNG形式で保存(&S)..."));
    // Nothing to save before the first histogram.
    save->setEnabled(m_canvas.drawn);
    menu.addSeparator();
    // Two choices that exclude each other; with neither, the bars are divided by the scaling.
    QAction* fit = menu.addAction(tr("最大の棒に合わせる(&F)"));
    fit->setCheckable(true);
    fit->setChecked(m_scale == GraphScale::Fit);
    QAction* log = menu.addAction(tr("対数の高さ(&L)"));
    log->setCheckable(true);
    log->setChecked(m_scale == GraphScale::Log);
    menu.addSeparator();
    QAction* cumulative = menu.addAction(tr("累積の曲線(&C)"));
    cumulative->setCheckable(true);
    cumulative->setChecked(m_cumulative);
    QAction* compare = menu.addAction(m_columns.size() > kMostCompared ? tr("ファイルごとの比較(&M) – 8 ファイルまで")
                                                                       : tr("ファイルごとの比較(&M)"));
    compare->setCheckable(true);
    compare->setChecked(comparing());
    compare->setEnabled(comparable());
    menu.addSeparator();
    QAction* csv = menu.addAction(tr("画素数をCSV形式で保存(&V)..."));
    csv->setEnabled(m_shown.has_value());

    QAction* chosen = menu.exec(event->globalPos());
    if (chosen == fit || chosen == log) {
        const GraphScale picked = chosen == fit ? GraphScale::Fit : GraphScale::Log;
        setScale(m_scale == picked ? GraphScale::Divisor : picked);
    } else if (chosen == cumulative) {
        setCumulative(!m_cumulative);
    } else if (chosen == compare) {
        setComparing(!m_comparing);
    } else if (chosen == save || chosen == csv) {
        saveWithDialog(chosen == csv);
    }
}

} // namespace velmora
