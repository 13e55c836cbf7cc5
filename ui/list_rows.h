#pragma once

// What the file list and the folder list share: their row height, their order of names and
// the way they enter a folder.

#include <QAbstractItemView>
#include <QDir>
#include <QStringList>
#include <QStyledItemDelegate>

#include <algorithm>

namespace velmora {

// Gives every row of a list the entry height of the window's layout, or the height the font needs
// where that is more: a row cut to the layout's height would clip underscores and descenders.
// With `viewWide`, every row is as wide as the list's viewport, so that a longer name is elided as
// the view says (in the middle, for the file list) instead of running out of sight.
class RowHeightDelegate : public QStyledItemDelegate
{
public:
    RowHeightDelegate(int height, QObject* parent, bool viewWide = false)
        : QStyledItemDelegate(parent)
        , m_height(height)
        , m_viewWide(viewWide)
    {
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QSize natural = QStyledItemDelegate::sizeHint(option, index);
        int width = natural.width();
        if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget); view != nullptr && m_viewWide)
            width = view->viewport()->width();
        return { width, std::max(m_height, natural.height()) };
    }

private:
    int m_height;
    bool m_viewWide;
};

// By name, ignoring case; names that differ only in case keep a fixed order among themselves.
inline void sortByName(QStringList& names)
{
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
}

// Makes `folder` the process's current folder; its clean absolute path, or an empty text when it
// cannot be entered (then the current folder is unchanged).
inline QString enterFolder(const QString& folder)
{
    const QString path = QDir::cleanPath(QDir(folder).absolutePath());
    return QDir::setCurrent(path) ? path : QString();
}

} // namespace velmora
