// velmora: the desktop window. Files named on the command line (Open With, a drop on the
// launcher) open it in the first file's folder with them selected. Once the window is closed it
// exits with 0.

#include "ui/Unit1.h"
#include "ui/command_line.h"
#include "ui/qt_messages.h"

#include <QApplication>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>

#include <exception>

int main(int argc, char** argv)
{
    // Help and version need no display: they answer in a terminal without one, and at build time.
    if (velmora::asksForHelpOrVersion(argc, argv)) {
        QCoreApplication app(argc, argv);
        velmora::filesFromCommandLine(QCoreApplication::arguments()); // prints and exits
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(velmora::kApplicationTitle));
    QApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    // The desktop matches the window to its menu entry, and so to its icon, by this name.
    QGuiApplication::setDesktopFileName(QString::fromLatin1(velmora::kDesktopId));
    QApplication::setWindowIcon(QIcon::fromTheme(QString::fromLatin1(velmora::kDesktopId)));
    const velmora::CommandLine line = velmora::readCommandLine(QCoreApplication::arguments());
    velmora::installLanguage(velmora::spokenLanguage(line));
    QString preset = line.preset;
    if (!preset.isEmpty())
        preset = QFileInfo(preset).absoluteFilePath(); // before the files move the current folder
    try {
        const std::unique_ptr<TMainForm> MainForm = velmora::openMainWindow(line.files);
        MainForm->show();
        if (!preset.isEmpty())
            MainForm->loadPreset(preset);
        QApplication::exec();
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, QString::fromUtf8(velmora::kApplicationTitle), QString::fromUtf8(e.what()));
    }
    return 0;
}
