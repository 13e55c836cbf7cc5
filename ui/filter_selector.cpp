#include "ui/filter_selector.h"

#include <QStringList>

namespace velmora {

FilterSelector::FilterSelector(QWidget* parent) : QComboBox(parent)
{
    connect(this, &QComboBox::activated, this, [this](int index) { emit maskChosen(itemData(index).toString()); });
}

void FilterSelector::setFilter(const QString& filter)
{
    clear();
    const QStringList parts = filter.split(u'|');
    // A caption without its mask at the end is left out: it would filter nothing.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2)
        addItem(parts[i], parts[i + 1]);
    setCurrentIndex(count() > 0 ? 0 : -1);
}

} // namespace velmora
