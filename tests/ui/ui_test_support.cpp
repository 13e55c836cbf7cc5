/*
 * Drives a real window on the offscreen platform and puts back the process-wide state it borrows.
 * The current folder, the message box hook and the file size limit are each held by an object that
 * sets them when built and undoes them when destroyed. Setup that can't be done ends the run
 * through qFatal, so no test goes on with half of it.
 */
#include "ui_test_support.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

namespace velmora::uitest {

QStringList entries(const QListWidget& list)
{
    QStringList out;
    for (int i = 0; i < list.count(); ++i)
        out << list.item(i)->text();
    return out;
}

std::set<int> selectedRows(const QListWidget& list)
{
    std::set<int> out;
    for (int i = 0; i < list.count(); ++i)
        if (list.item(i)->isSelected())
            out.insert(i);
    return out;
}

// The previous folder is saved before the change, as the destructor needs it.
StartFolder::StartFolder() : m_previous(QDir::currentPath())
{
    if (!m_dir.isValid() || !QDir::setCurrent(m_dir.path()))
        qFatal("cannot make a start folder");
}

// Runs before m_dir is destroyed, so the process has left the folder when it is removed.
StartFolder::~StartFolder() { QDir::setCurrent(m_previous); }

// Only builds the path, in the encoding the file system uses; the file need not exist.
std::string StartFolder::file(const QString& name) const
{
    return QFile::encodeName(QDir(m_dir.path()).filePath(name)).toStdString();
}

namespace {

    QtMessageHandler g_testLog = nullptr;

    // The offscreen platform has no window manager to raise a window, grab the keyboard or take
    // size limits, and says so each time it is asked. Everything else reaches the test log.
    void dropOffscreenNotices(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (!text.startsWith(QLatin1String("This plugin does not support ")))
            g_testLog(type, context, text);
    }

} // namespace

void quietOffscreenNotices()
{
    // Installed once: a second install would return this filter as the previous handler, and it
    // would then call itself without end.
    if (g_testLog == nullptr)
        g_testLog = qInstallMessageHandler(dropOffscreenNotices);
}

std::unique_ptr<TMainForm> openWindow()
{
    quietOffscreenNotices();
    auto form = std::make_unique<TMainForm>();
    form->show();
    if (!QTest::qWaitForWindowExposed(form.get()))
        qFatal("the window was not exposed");
    return form;
}

BoxLog::BoxLog(TMainForm& form) : m_form(form)
{
    // The hook holds `this`, so the log must stay where it was built. The box is recorded first,
    // while still open, then the test's own hook runs, then a button is pressed.
    form.messages().whileOpen = [this](QMessageBox& box, Owner owner) {
        boxes.push_back({ box.text(), box.windowTitle(), box.informativeText(), owner, box.icon(),
                          box.standardButtons(), box.windowModality(), QApplication::activeModalWidget() != nullptr,
                          m_form.findChild<QWidget*>(QStringLiteral("Button_OK"))->isEnabled(), box.detailedText() });
        if (whileOpen)
            whileOpen(boxes.back());
        // OK wins when the box has it, and then no name is taken from `press`.
        QAbstractButton* button = box.button(QMessageBox::Ok);
        if (button == nullptr)
            button = press.isEmpty() ? static_cast<QAbstractButton*>(box.defaultButton())
                                     : box.findChild<QAbstractButton*>(press.takeFirst());
        if (button == nullptr)
            qFatal("no button to answer the box");
        QTest::mouseClick(button, Qt::LeftButton);
    };
}

// Uses the form, so the log must be destroyed before the window.
BoxLog::~BoxLog() { m_form.messages().whileOpen = nullptr; }

QStringList BoxLog::texts() const
{
    QStringList out;
    for (const Box& b : boxes)
        out << b.title + u'|' + b.text;
    return out;
}

FileSizeLimit::FileSizeLimit(unsigned long bytes)
{
    // Past the limit write() fails with EFBIG instead of killing the process.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    m_previous = limit.rlim_cur;
    // Only the soft limit is lowered; the hard one stays, which lets the destructor raise it
    // again.
    limit.rlim_cur = bytes;
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
        qFatal("cannot limit the file size");
}

FileSizeLimit::~FileSizeLimit()
{
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = m_previous;
    setrlimit(RLIMIT_FSIZE, &limit);
}

} // namespace velmora::uitest
