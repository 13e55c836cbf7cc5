#pragma once

#include <QComboBox>
#include <QListWidget>
#include <QString>

#include <vector>

namespace velmora {

// The folder list: the folders from the root down to the current one, then its subfolders,
// indented by depth. Choosing an entry (double-click or Enter) makes it the current folder.
class FolderList : public QListWidget
{
    Q_OBJECT

public:
    explicit FolderList(QWidget* parent = nullptr);

    // Makes `folder` the process's current folder and shows it; false, with nothing changed,
    // when it cannot be entered.
    bool setDirectory(const QString& folder);
    QString directory() const { return m_directory; }
    // The folder an entry stands for.
    static QString entryPath(const QListWidgetItem* entry);

signals:
    void directoryChanged(const QString& folder);

private:
    void fill();

    QString m_directory;
};

// A mounted file system as the system reports it.
struct Volume
{
    QString root;
    QByteArray type;
    QString name;
};

// The drive selector: the places a user browses from. Choosing one moves the folder list there.
class DriveSelector : public QComboBox
{
    Q_OBJECT

public:
    explicit DriveSelector(QWidget* parent = nullptr);

    // The root, the home folder, then the mounted media under /media, /mnt and /run/media, with
    // pseudo and memory file systems left out.
    static std::vector<Volume> browsable(const std::vector<Volume>& mounted, const QString& home);
    // Reads the mounted file systems again and shows the one holding `folder`.
    void refill(const QString& folder);
    // Shows the entry that holds `folder` (the longest root that leads to it), choosing nothing.
    void showFolder(const QString& folder);

signals:
    void driveChosen(const QString& root);
};

} // namespace velmora
