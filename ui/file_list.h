#pragma once

#include "engine/ports.h"

#include <QListWidget>
#include <QString>
#include <QStringList>

#include <vector>

class QItemSelection;

namespace velmora {

// The input file list: the ordinary, non-hidden files of one folder that match a mask, sorted by
// name, with extended selection. It is also the selection a run walks, asking for it anew at
// every input: the list keeps its own record of which rows are selected, brought up to date as the
// selection changes, so those questions cost the same for twenty thousand rows as for one.
class FileList : public QListWidget, public FileListPort
{
    Q_OBJECT

public:
    explicit FileList(QWidget* parent = nullptr);
    ~FileList() override;

    // Lists `folder` and makes it the process's current folder. False, with nothing changed,
    // when the folder cannot be entered.
    bool setDirectory(const QString& folder);
    QString directory() const { return m_directory; }
    // One or more masks separated by ';'. "*.*" means every file, as on the desktops the mask
    // comes from, not only names with a dot. Matching ignores case.
    void setMask(const QString& mask);
    QString mask() const { return m_mask; }
    // Shows these files, by their absolute paths, in place of a folder's (files dropped from
    // several folders), all selected. Browsing to a folder ends it; reading again keeps it.
    void showFiles(const QStringList& paths);
    // Reads the folder again and makes it the current folder once more: nothing selected, the
    // cursor on entry 0.
    void reread();
    // Reads the folder again after a run, so that its outputs show: the entries still there stay
    // selected and the cursor stays on its file (on entry 0 when that file is gone).
    void rereadKeepingSelection();

    // The cursor (focus entry), -1 when the list is empty.
    int ItemIndex() const { return currentRow(); }
    void setSelectedAt(int index, bool selected);

    // The folder, one '/' unless the folder already ends in one, and the name.
    static QString fullPath(const QString& folder, const QString& name);

    int SelCount() override;
    bool Selected(int index) override;
    void setItemIndex(int index) override;
    std::string FileName() override;
    std::vector<std::string> selectedPaths() override;

signals:
    // The number of selected entries, whenever it changes.
    void selectedCountChanged(int count);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void fill();
    void selectionMoved(const QItemSelection& selected, const QItemSelection& deselected);
    void rowsChanged();
    // Rebuilds the record from the selection model when rows came or went since it was made.
    void sync();
    void announceCount();

    // The path of the entry in `row`: its folder's file, or the path a shown file is listed by.
    QString pathAt(int row) const;

    QString m_directory;
    QStringList m_shown; // files shown in place of the folder's, by absolute path
    QString m_mask = QStringLiteral("*.bmp");
    std::vector<char> m_selected; // per row; valid unless m_stale
    int m_selCount = 0;
    bool m_stale = true;
    bool m_announcePending = false;
    bool m_viewBehind = false; // the cursor moved with the view not yet told
    int m_announced = 0;
};

} // namespace velmora
