#pragma once

#include "engine/input/histogram_count.h"
#include "engine/ops/histogram_stats.h"

#include <QLabel>

#include <optional>

namespace velmora {

// The statistics of the histogram on show, as selectable text under the graph. Ctrl+C copies the
// selection, or the whole text when nothing is selected.
class StatisticsText : public QLabel
{
    Q_OBJECT

public:
    explicit StatisticsText(QWidget* parent = nullptr);

    // The text for these statistics; for none (no pixel), a line that says there are none.
    static QString textOf(const std::optional<HistogramStats>& stats);

public slots:
    void showCounts(const velmora::PixelCounts& counts);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace velmora
