#pragma once

// What the file list and the folder list share: their row height, their order of names and
// the way they enter a folder.

#include <QDir>
#include <QStringList>
#include <QStyledItemDelegate>

#include <algorithm>

namespace velmora {

// Gives every row of a list the entry height of the window's layout, or the height the font needs
// where that is more: a row cut to the layout's height would clip underscores and descenders.
class RowHeightDelegate : public QStyledItemDelegate
{
public:
    RowHeightDelegate(int height, QObject* parent) : QStyledItemDelegate(parent), m_height(height) { }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QSize natural = QStyledItemDelegate::sizeHint(option, index);
        return { natural.width(), std::max(m_height, natural.height()) };
    }

private:
    int m_height;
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
