#pragma once

// What the window tests share: a fresh folder to start the window in, controls by object name,
// and a log of the message boxes the window shows, answered as a user would.

#include "platform/ports.h"
#include "ui/Unit1.h"

#include <QListWidget>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace velmora::uitest {

// A list's entries as shown, and the rows selected in it.
QStringList entries(const QListWidget& list);
std::set<int> selectedRows(const QListWidget& list);

template <class T = QWidget> T* control(QWidget& form, const char* name)
{
    return form.findChild<T*>(QString::fromLatin1(name));
}

// A fresh folder, made the current folder for as long as it lives.
class StartFolder
{
public:
    StartFolder();
    ~StartFolder();
    StartFolder(const StartFolder&) = delete;
    StartFolder& operator=(const StartFolder&) = delete;
    QString path() const { return m_dir.path(); }
    std::string file(const QString& name) const;

private:
    QString m_previous;
    QTemporaryDir m_dir;
};

// Keeps the offscreen platform's notices of what it lacks out of the test log. Call it once the
// test has started (the log's own handler is installed then); openWindow() does.
void quietOffscreenNotices();

// The window, shown and exposed, opened on the current folder.
std::unique_ptr<TMainForm> openWindow();

// What a window test holds: its start folder and the window, and the window's controls by name.
class WindowFixture
{
protected:
    std::unique_ptr<StartFolder> m_folder;
    std::unique_ptr<TMainForm> m_form;

    template <class T = QWidget> T* get(const char* name)
    {
        T* w = control<T>(*m_form, name);
        if (w == nullptr)
            qFatal("no control %s", name);
        return w;
    }
    // The window first, then the folder it was opened in.
    void closeAll()
    {
        m_form.reset();
        m_folder.reset();
    }
};

struct Box
{
    QString text, title;
    QString detail; // the line under the text
    Owner owner;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    Qt::WindowModality modality;
    bool windowBlocked; // a modal widget is active: the main window takes no input
    bool executeEnabled;
    QString details; // under "Show details"
};

// Records every box the window shows and presses its OK button. `whileOpen` runs first, while
// the box is open, as what the user does before answering.
class BoxLog
{
public:
    explicit BoxLog(TMainForm& form);
    ~BoxLog();
    std::vector<Box> boxes;
    std::function<void(const Box&)> whileOpen;
    // The object names of the buttons to press in boxes without OK, in turn; when none is left,
    // the box's default button.
    QStringList press;
    QStringList texts() const;

private:
    TMainForm& m_form;
};

// A soft limit on the size of files this process writes, so writes past it fail for real.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(unsigned long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    unsigned long m_previous;
};

} // namespace velmora::uitest
