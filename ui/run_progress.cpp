/*
 * Shows how far a run has got and keeps the window answering while the run holds its thread. One
 * clock, started at construction, decides when advance() does any work and when the progress first
 * appears. That first appearance swaps the covered widget for the bar, label and stop button;
 * finish() and the destructor act only if it happened.
 */
#include "ui/run_progress.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QWidget>

#include <algorithm>

namespace velmora {

namespace {

    constexpr qint64 kEventsEveryMs = 40;     // a repaint within a tenth of a second
    constexpr qint64 kShowAfterMs = 500;      // a short run shows nothing
    constexpr qint64 kTimeLeftAfterMs = 3000; // before that, a guess swings too much to help

    int permille(const RunProgress& where) { return static_cast<int>(where.share(1000.0)); }

    QString clock(qint64 ms)
    {
        // Fractions of a second are dropped: 42,900 ms gives 0:42, and 3,725,000 ms gives 1:02:05.
        const qint64 s = ms / 1000;
        if (s >= 3600)
            return QStringLiteral("%1:%2:%3")
                .arg(s / 3600)
                .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
                .arg(s % 60, 2, 10, QLatin1Char('0'));
        return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    }

} // namespace

// Build it just before the run, since the clock starts here and the present title is the one put
// back. The widgets must outlive it, because the destructor still uses them.
RunProgressView::RunProgressView(QWidget* window, QProgressBar* bar, QLabel* label, QPushButton* stopButton,
                                 QWidget* covered)
    : m_window(window)
    , m_bar(bar)
    , m_label(label)
    , m_stopButton(stopButton)
    , m_covered(covered)
    , m_title(window->windowTitle())
{
    m_clock.start();
    m_next = kEventsEveryMs;
}

RunProgressView::~RunProgressView()
{
    if (!m_shown)
        return;
    m_bar->hide();
    m_label->hide();
    m_stopButton->hide();
    if (m_covered)
        m_covered->show();
    m_window->setWindowTitle(m_title);
}

void RunProgressView::advance(const RunProgress& where)
{
    const qint64 now = m_clock.elapsed();
    if (now < m_next)
        return;
    // Counted from now, not from the last due time, so a slow step is not followed by a burst of
    // catching up: a call at 130 ms makes 170 ms the next.
    m_next = now + kEventsEveryMs;
    if (now >= kShowAfterMs)
        show(where);
    // Handlers, such as the stop button's, run inside this call, before the run's next step.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void RunProgressView::finish(const RunProgress& where)
{
    if (!m_shown)
        return;
    RunProgress done = where;
    // Inputs count from zero, so an input equal to the number of inputs stands past the last one,
    // with no tiles pending.
    done.input = where.inputs;
    done.tiles = done.tilesTotal = 0;
    m_bar->setValue(permille(done));
    m_window->setWindowTitle(title(m_title, done, 0)); // no time left to tell
    m_bar->repaint();
}

void RunProgressView::show(const RunProgress& where)
{
    if (!m_shown) {
        m_shown = true;
        m_bar->setRange(0, 1000);
        if (m_covered)
            m_covered->hide();
        m_bar->show();
        m_label->show();
        m_stopButton->show();
    }
    m_bar->setValue(permille(where));
    const QString name =
        QFileInfo(QString::fromUtf8(where.name.data(), static_cast<qsizetype>(where.name.size()))).fileName();
    // The name is filled in last and the parts after it have their own arg() calls, so a "%1" in a
    // file name is not taken for a placeholder.
    QString text = QStringLiteral("%1/%2 %3").arg(where.input + 1).arg(where.inputs).arg(name);
    if (where.tilesTotal > 0)
        text += QStringLiteral(" (%1/%2)").arg(where.tiles).arg(where.tilesTotal);
    if (where.skipped > 0)
        text += QCoreApplication::translate("velmora::RunProgressView", " 既存 %1 件").arg(where.skipped);
    m_label->setText(text);
    m_window->setWindowTitle(title(m_title, where, m_clock.elapsed()));
}

QString RunProgressView::title(const QString& base, const RunProgress& where, qint64 elapsedMs)
{
    const int done = permille(where);
    // The input number is capped for finish(), which passes input equal to inputs: 12 of 12 reads
    // 12/12, not 13/12. Permille is cut to whole percent, 417 to 41.
    QString text = QStringLiteral("%1 – %2/%3 – %4 %")
                       .arg(base)
                       .arg(std::min<qint64>(where.input + 1, std::max<qint64>(where.inputs, 1)))
                       .arg(where.inputs)
                       .arg(done / 10);
    // Assumes the rest goes at the average pace so far: 10,000 ms at 250 permille leaves 10,000 *
    // 750 / 250 = 30,000 ms, shown as 0:30. The test for zero guards the division.
    if (elapsedMs >= kTimeLeftAfterMs && done > 0)
        text += QCoreApplication::translate("velmora::RunProgressView", " – 残り %1")
                    .arg(clock(elapsedMs * (1000 - done) / done));
    return text;
}

} // namespace velmora
