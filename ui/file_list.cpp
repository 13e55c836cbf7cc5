#include "ui/file_list.h"

#include "ui/list_rows.h"

#include <QDir>
#include <QFileInfo>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QSet>
#include <QSignalBlocker>
#include <QToolTip>

#include <algorithm>

namespace velmora {

FileList::FileList(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Whole names in the list's width: a long one is elided in the middle, keeping its end (the
    // number and extension that tell outputs apart); its tooltip gives the whole path.
    setItemDelegate(new RowHeightDelegate(12, this, true));
    setTextElideMode(Qt::ElideMiddle);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setUniformItemSizes(true);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // QListWidget keeps its model and selection model for life.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &FileList::selectionMoved);
    connect(model(), &QAbstractItemModel::rowsInserted, this, &FileList::rowsChanged);
    connect(model(), &QAbstractItemModel::rowsRemoved, this, &FileList::rowsChanged);
    connect(model(), &QAbstractItemModel::rowsMoved, this, &FileList::rowsChanged);
    connect(model(), &QAbstractItemModel::modelReset, this, &FileList::rowsChanged);
    connect(model(), &QAbstractItemModel::layoutChanged, this, &FileList::rowsChanged);
}

// The model is a child and goes in QWidget's destructor, announcing a reset on its way out: by
// then this object is no longer a FileList, so the slot must not be reached.
FileList::~FileList()
{
    disconnect(model(), nullptr, this, nullptr);
    disconnect(selectionModel(), nullptr, this, nullptr);
}

bool FileList::setDirectory(const QString& folder)
{
    const QString path = enterFolder(folder);
    if (path.isEmpty())
        return false;
    m_directory = path;
    m_shown.clear();
    fill();
    return true;
}

void FileList::showFiles(const QStringList& paths)
{
    m_shown = paths;
    fill();
    selectAll();
}

QString FileList::pathAt(int row) const
{
    const QString text = item(row)->text();
    return m_shown.isEmpty() ? fullPath(m_directory, text) : text;
}

void FileList::setMask(const QString& mask)
{
    m_mask = mask;
    reread();
}

void FileList::reread()
{
    // The folder may have gone since it was chosen; the list then shows it empty rather than
    // another folder's files.
    if (!m_directory.isEmpty())
        QDir::setCurrent(m_directory);
    fill();
}

void FileList::rereadKeepingSelection()
{
    sync();
    QSet<QString> chosen;
    for (int i = 0; i < count(); ++i)
        if (m_selected[static_cast<std::size_t>(i)])
            chosen.insert(item(i)->text());
    const QString cursor = currentItem() != nullptr ? currentItem()->text() : QString();
    reread();
    // One selection of whole runs of rows, made at once: row by row would cost the selection
    // model a pass over its ranges per row.
    QItemSelection keep;
    int cursorRow = -1;
    for (int i = 0, first = -1; i <= count(); ++i) {
        const bool kept = i < count() && chosen.contains(item(i)->text());
        if (kept && first < 0)
            first = i;
        if (!kept && first >= 0) {
            keep.select(model()->index(first, 0), model()->index(i - 1, 0));
            first = -1;
        }
        if (i < count() && cursorRow < 0 && item(i)->text() == cursor)
            cursorRow = i;
    }
    selectionModel()->select(keep, QItemSelectionModel::Select);
    if (cursorRow >= 0)
        setItemIndex(cursorRow);
}

void FileList::fill()
{
    QStringList masks;
    for (QString m : m_mask.split(u';', Qt::SkipEmptyParts)) {
        m = m.trimmed();
        masks << (m == QLatin1String("*.*") ? QStringLiteral("*") : m);
    }
    QStringList names;
    if (!m_shown.isEmpty()) {
        // The files still there, in the order given.
        for (const QString& path : m_shown)
            if (QFileInfo(path).isFile())
                names << path;
        clear();
        addItems(names);
        if (count() > 0)
            setCurrentRow(0, QItemSelectionModel::NoUpdate);
        return;
    }
    if (!m_directory.isEmpty()) {
        // Files only (symbolic links to files count), without hidden names; QDir::System is off,
        // so devices, FIFOs, sockets and dangling links stay out.
        const QDir dir(m_directory, QString(), QDir::NoSort, QDir::Files | QDir::NoDotAndDotDot);
        names = dir.entryList(masks);
    }
    sortByName(names);
    clear();
    addItems(names);
    if (count() > 0)
        setCurrentRow(0, QItemSelectionModel::NoUpdate);
}

bool FileList::viewportEvent(QEvent* event)
{
    // Made when asked for, not stored with each of thousands of rows.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (const QListWidgetItem* entry = itemAt(help->pos()))
            QToolTip::showText(help->globalPos(), pathAt(row(entry)), viewport(), visualItemRect(entry));
        else
            QToolTip::hideText();
        return true;
    }
    return QListWidget::viewportEvent(event);
}

void FileList::setSelectedAt(int index, bool selected)
{
    if (QListWidgetItem* entry = item(index))
        entry->setSelected(selected);
}

QString FileList::fullPath(const QString& folder, const QString& name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

void FileList::selectionMoved(const QItemSelection& selected, const QItemSelection& deselected)
{
    // Only the rows named in the change are asked again, and asked rather than trusted: the
    // record then matches the selection model even where a change names a row twice.
    for (const QItemSelection* part : { &selected, &deselected }) {
        for (const QItemSelectionRange& range : *part) {
            if (m_stale || !range.isValid() || static_cast<std::size_t>(range.bottom()) >= m_selected.size()) {
                m_stale = true; // rows are coming or going: rebuilt when next asked
                break;
            }
            for (int row = range.top(); row <= range.bottom(); ++row) {
                const char now = selectionModel()->isSelected(model()->index(row, 0)) ? 1 : 0;
                if (now != m_selected[static_cast<std::size_t>(row)]) {
                    m_selected[static_cast<std::size_t>(row)] = now;
                    m_selCount += now ? 1 : -1;
                }
            }
        }
    }
    announceCount();
}

void FileList::rowsChanged()
{
    m_stale = true;
    announceCount();
}

void FileList::sync()
{
    if (!m_stale && m_selected.size() == static_cast<std::size_t>(count()))
        return;
    m_selected.assign(static_cast<std::size_t>(count()), 0);
    m_selCount = 0;
    for (const QItemSelectionRange& range : selectionModel()->selection()) {
        if (!range.isValid())
            continue;
        for (int row = std::max(range.top(), 0); row <= range.bottom() && row < count(); ++row) {
            char& flag = m_selected[static_cast<std::size_t>(row)];
            if (!flag) {
                flag = 1;
                ++m_selCount;
            }
        }
    }
    m_stale = false;
}

void FileList::announceCount()
{
    // Once per turn of the event loop, however many rows a command selected one by one.
    if (m_announcePending)
        return;
    m_announcePending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_announcePending = false;
            sync();
            if (m_selCount != m_announced) {
                m_announced = m_selCount;
                emit selectedCountChanged(m_selCount);
            }
        },
        Qt::QueuedConnection);
}

int FileList::SelCount()
{
    sync();
    return m_selCount;
}

bool FileList::Selected(int index)
{
    if (index < 0 || index >= count())
        throw ListIndexError(index);
    sync();
    return m_selected[static_cast<std::size_t>(index)] != 0;
}

void FileList::setItemIndex(int index)
{
    if (index < 0 || index >= count())
        return;
    // A run moves the cursor at every input, and the window paints only between inputs. The view
    // is told once, when the window next turns to its events (one repaint, one scroll), rather
    // than at every move: its own bookkeeping per move cost more than reading a small input.
    {
        const QSignalBlocker quiet(selectionModel());
        setCurrentRow(index, QItemSelectionModel::NoUpdate);
    }
    if (m_viewBehind)
        return;
    m_viewBehind = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_viewBehind = false;
            viewport()->update();
            if (QListWidgetItem* entry = currentItem())
                scrollToItem(entry);
        },
        Qt::QueuedConnection);
}

std::string FileList::FileName()
{
    const int row = currentRow();
    if (row < 0 || !Selected(row))
        return {};
    return QFile::encodeName(pathAt(row)).toStdString();
}

std::vector<std::string> FileList::selectedPaths()
{
    sync();
    std::vector<std::string> paths;
    for (int i = 0; i < count(); ++i)
        if (m_selected[static_cast<std::size_t>(i)])
            paths.push_back(QFile::encodeName(pathAt(i)).toStdString());
    return paths;
}

void FileList::keyPressEvent(QKeyEvent* event)
{
    // F5 shows files made since the folder was read, the run's outputs among them.
    if (event->key() == Qt::Key_F5 && event->modifiers() == Qt::NoModifier) {
        reread();
        return;
    }
    QListWidget::keyPressEvent(event);
}

} // namespace velmora
