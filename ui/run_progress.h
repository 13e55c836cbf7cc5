#pragma once

#include "engine/ports.h"

#include <QElapsedTimer>
#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace velmora {

// The window's side of a run's progress. Between outputs it hands the window its events, at
// most every 40 ms so that the run pays nothing measurable for it, and from half a second into
// the run on shows how far it got: a thin bar, the input and the tiles beside it, and the window
// title. Stop, Esc and closing the window ask the run to stop through its StopRequest, heard
// in the events handed over here.
class RunProgressView : public ProgressPort
{
public:
    // `covered`: what lies where the progress shows, hidden meanwhile (may be null).
    RunProgressView(QWidget* window, QProgressBar* bar, QLabel* label, QPushButton* stopButton,
                    QWidget* covered = nullptr);
    ~RunProgressView() override; // puts the window back as it was before the run

    void advance(const RunProgress& where) override;
    // The run is over: a bar on show is filled and repainted at once, so the box that ends the
    // run comes after 100 %, not after the last step the 40 ms allowed.
    void finish(const RunProgress& where);

    // The title for `where` after `elapsedMs`: "Velmora – 3/12 – 41 %", with the time left once
    // a run has gone on long enough to tell (" – 残り 0:42", " – 0:42 left" in English).
    static QString title(const QString& base, const RunProgress& where, qint64 elapsedMs);

private:
    void show(const RunProgress& where);

    QWidget* m_window;
    QProgressBar* m_bar;
    QLabel* m_label;
    QPushButton* m_stopButton;
    QWidget* m_covered;
    QString m_title;
    QElapsedTimer m_clock;
    qint64 m_next = 0;
    bool m_shown = false;
};

} // namespace velmora
