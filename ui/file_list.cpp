#include "ui/file_list.h"

#include "ui/list_rows.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>

namespace velmora {

FileList::FileList(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setItemDelegate(new FixedRowDelegate(12, this));
    setUniformItemSizes(true);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
}

bool FileList::setDirectory(const QString& folder)
{
    const QString path = enterFolder(folder);
    if (path.isEmpty())
        return false;
    m_directory = path;
    fill();
    return true;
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

void FileList::fill()
{
    QStringList masks;
    for (QString m : m_mask.split(u';', Qt::SkipEmptyParts)) {
        m = m.trimmed();
        masks << (m == QLatin1String("*.*") ? QStringLiteral("*") : m);
    }
    QStringList names;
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

void FileList::setSelectedAt(int index, bool selected)
{
    if (QListWidgetItem* entry = item(index))
        entry->setSelected(selected);
}

QString FileList::fullPath(const QString& folder, const QString& name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

int FileList::SelCount() { return static_cast<int>(selectedItems().size()); }

bool FileList::Selected(int index)
{
    if (index < 0 || index >= count())
        throw ListIndexError(index);
    return item(index)->isSelected();
}

void FileList::setItemIndex(int index)
{
    if (index < 0 || index >= count())
        return;
    setCurrentRow(index, QItemSelectionModel::NoUpdate);
    scrollToItem(item(index));
}

std::string FileList::FileName()
{
    const QListWidgetItem* entry = currentItem();
    if (entry == nullptr || !entry->isSelected())
        return {};
    return QFile::encodeName(fullPath(m_directory, entry->text())).toStdString();
}

std::vector<std::string> FileList::selectedPaths()
{
    std::vector<std::string> paths;
    for (int i = 0; i < count(); ++i)
        if (item(i)->isSelected())
            paths.push_back(QFile::encodeName(fullPath(m_directory, item(i)->text())).toStdString());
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
