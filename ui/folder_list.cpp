/*
 * Two widgets for moving through the file system, which share no state and report only through
 * signals. In both, each entry carries its path as item data apart from its caption, so captions
 * can be indented or have a volume name added without affecting navigation. The folder list enters
 * a folder first and rebuilds its rows only if that worked, then announces the change. The drive
 * selector turns the mounted volumes into a filtered list and marks the entry nearest above a
 * given folder.
 */
#include "ui/folder_list.h"

#include "ui/list_rows.h"

#include <QDir>
#include <QStorageInfo>
#include <QStyle>

#include <algorithm>

namespace velmora {

namespace {
    constexpr int kPathRole = Qt::UserRole;

    // The added '/' makes the match stop at whole names: "/media/usb2" is not under "/media/usb".
    // The root needs its own case, as "//" would begin no ordinary path.
    bool isUnder(const QString& path, const QString& root)
    {
        if (root == QLatin1String("/"))
            return path.startsWith(u'/');
        return path == root || path.startsWith(root + u'/');
    }
} // namespace

FolderList::FolderList(QWidget* parent) : QListWidget(parent)
{
    setItemDelegate(new RowHeightDelegate(16, this));
    setIconSize({ 14, 14 });
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // The path is copied out of the entry first, since fill() deletes every entry, the activated
    // one included.
    connect(this, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* entry) { setDirectory(entryPath(entry)); });
}

bool FolderList::setDirectory(const QString& folder)
{
    const QString path = enterFolder(folder);
    if (path.isEmpty())
        return false;
    m_directory = path;
    fill();
    // Sent after the rows are rebuilt, and also when the folder is the one already shown.
    emit directoryChanged(m_directory);
    return true;
}

QString FolderList::entryPath(const QListWidgetItem* entry) { return entry->data(kPathRole).toString(); }

void FolderList::fill()
{
    clear();
    const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
    const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);
    const auto add = [this](const QIcon& icon, const QString& caption, const QString& path, int depth) {
        auto* entry = new QListWidgetItem(icon, QString(depth * 2, u' ') + caption, this);
        entry->setData(kPathRole, path);
        entry->setToolTip(path);
        return entry;
    };

    add(open, QStringLiteral("/"), QStringLiteral("/"), 0);
    const QStringList parts = m_directory.split(u'/', Qt::SkipEmptyParts);
    QString path;
    // For "/usr/share" this adds "usr" at depth 1 and "share" at depth 2; subfolders then follow
    // at depth 3.
    for (int i = 0; i < parts.size(); ++i) {
        path += u'/' + parts[i];
        add(open, parts[i], path, i + 1);
    }
    // Must come before the subfolders are added, while the last row is still the current folder.
    setCurrentRow(count() - 1);

    QStringList subfolders = QDir(m_directory).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    sortByName(subfolders);
    const int depth = static_cast<int>(parts.size()) + 1;
    for (const QString& name : subfolders)
        add(closed, name, m_directory == QLatin1String("/") ? u'/' + name : m_directory + u'/' + name, depth);
}

DriveSelector::DriveSelector(QWidget* parent) : QComboBox(parent)
{
    // Only a user's choice fires activated, so refill() and showFolder() move the index without
    // emitting driveChosen.
    connect(this, &QComboBox::activated, this, [this](int index) { emit driveChosen(itemData(index).toString()); });
}

std::vector<Volume> DriveSelector::browsable(const std::vector<Volume>& mounted, const QString& home)
{
    // File systems that hold no user's files, even when mounted where media go.
    static const QList<QByteArray> pseudo = {
        "proc",       "sysfs",    "devtmpfs",    "devpts",   "tmpfs", "ramfs",      "cgroup",    "cgroup2",
        "securityfs", "debugfs",  "tracefs",     "pstore",   "bpf",   "mqueue",     "hugetlbfs", "autofs",
        "fusectl",    "configfs", "binfmt_misc", "efivarfs", "nsfs",  "rpc_pipefs", "overlay",   "squashfs",
    };
    std::vector<Volume> out;
    out.push_back({ QStringLiteral("/"), {}, {} });
    if (!home.isEmpty() && home != QLatin1String("/"))
        out.push_back({ home, {}, {} });
    std::vector<Volume> media;
    for (const Volume& v : mounted) {
        const bool mediaPlace = v.root.startsWith(QLatin1String("/media/")) || v.root.startsWith(QLatin1String("/mnt/"))
            || v.root.startsWith(QLatin1String("/run/media/"));
        if (mediaPlace && !pseudo.contains(v.type))
            media.push_back(v);
    }
    std::sort(media.begin(), media.end(), [](const Volume& a, const Volume& b) { return a.root < b.root; });
    // Skips a root already listed, such as a home folder that is itself a mount or a place mounted
    // twice.
    for (const Volume& v : media)
        if (std::none_of(out.begin(), out.end(), [&](const Volume& o) { return o.root == v.root; }))
            out.push_back(v);
    return out;
}

void DriveSelector::refill(const QString& folder)
{
    std::vector<Volume> mounted;
    for (const QStorageInfo& s : QStorageInfo::mountedVolumes())
        if (s.isValid() && s.isReady())
            mounted.push_back({ s.rootPath(), s.fileSystemType(), s.name() });
    clear();
    for (const Volume& v : browsable(mounted, QDir::homePath()))
        addItem(v.name.isEmpty() ? v.root : v.root + QStringLiteral(" [") + v.name + u']', v.root);
    showFolder(folder);
}

void DriveSelector::showFolder(const QString& folder)
{
    // For "/media/usb/a", both "/" (length 1) and "/media/usb" (length 10) match, and the longer
    // wins. With no match, -1 leaves nothing selected.
    int best = -1;
    qsizetype bestLength = -1;
    for (int i = 0; i < count(); ++i) {
        const QString root = itemData(i).toString();
        if (isUnder(folder, root) && root.size() > bestLength) {
            best = i;
            bestLength = root.size();
        }
    }
    setCurrentIndex(best);
}

} // namespace velmora
