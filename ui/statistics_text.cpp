/*
 * Words a histogram's statistics as two lines of plain text and lets them be copied by mouse or
 * keyboard. showCounts() computes the statistics and replaces the label's text with what textOf()
 * makes of them; textOf() is static and needs no label.
 */
#include "ui/statistics_text.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLocale>

namespace velmora {

StatisticsText::StatisticsText(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Reached by Tab as well, so the keyboard alone can copy the statistics.
    setFocusPolicy(Qt::StrongFocus);
}

QString StatisticsText::textOf(const std::optional<HistogramStats>& stats)
{
    if (!stats)
        return tr("画素数 0: 画素がないため、統計はありません。");
    // The C locale leaves out group separators by default; resetting the options brings them back,
    // so 1234567 reads 1,234,567 whatever the user's locale.
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::DefaultNumberOptions);
    const HistogramStats& s = *stats;
    // The ideographic space keeps the pairs apart where a copied line is read again.
    const QString gap = QStringLiteral("　");
    QString text = tr("画素数 %1").arg(c.toString(qulonglong(s.pixels))) + gap + tr("最小 %1").arg(s.min) + gap
        + tr("最大 %1").arg(s.max) + gap + tr("平均 %1").arg(QString::fromStdString(threeDecimals(s.mean))) + gap
        + tr("標準偏差 %1").arg(QString::fromStdString(threeDecimals(s.std))) + QLatin1Char('\n')
        + tr("中央値 %1").arg(s.median) + gap + tr("最頻値 %1").arg(s.mode);
    // Only a percent sign followed by a digit is a placeholder, so the one after %1 stays in the
    // text.
    for (std::size_t i = 0; i < kStatsPercentiles.size(); ++i)
        text += gap + tr("%1%点 %2").arg(kStatsPercentiles[i]).arg(s.percentiles[i]);
    return text;
}

void StatisticsText::showCounts(const PixelCounts& counts) { setText(textOf(histogramStats(counts))); }

void StatisticsText::keyPressEvent(QKeyEvent* event)
{
    // With a selection, the key goes on to QLabel, which copies just the selected part.
    if (event->matches(QKeySequence::Copy) && !hasSelectedText()) {
        QGuiApplication::clipboard()->setText(text());
        event->accept();
        return;
    }
    QLabel::keyPressEvent(event);
}

} // namespace velmora
