#pragma once

#include <QComboBox>
#include <QString>

namespace velmora {

// The filter selector. Its filter text alternates captions and masks, separated by '|':
// "Bitmaps (*.bmp)|*.bmp|All files (*.*)|*.*". The first filter is chosen at start.
class FilterSelector : public QComboBox
{
    Q_OBJECT

public:
    explicit FilterSelector(QWidget* parent = nullptr);

    void setFilter(const QString& filter);
    QString mask() const { return currentData().toString(); }

signals:
    void maskChosen(const QString& mask);
};

} // namespace velmora
