#include "ui/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef VELMORA_VERSION
#define VELMORA_VERSION "0"
#endif

namespace velmora {

bool asksForHelpOrVersion(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--") == 0)
            return false;
        for (const char* option : { "-h", "--help", "--help-all", "-v", "--version" })
            if (std::strcmp(arg, option) == 0)
                return true;
    }
    return false;
}

QStringList filesFromCommandLine(const QStringList& arguments, QString* preset)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Batch work on uncompressed BMP files: 24-bit to grayscale, reduction, histogram, tile "
                       "pyramid.\nThe window opens in the folder of the first FILE, with the FILEs of that folder "
                       "selected;\nwithout FILEs, in the current folder."));
    parser.addHelpOption();
    // Our own rather than addVersionOption(), which would print the window's title as the name.
    const QCommandLineOption version({ QStringLiteral("v"), QStringLiteral("version") },
                                     QStringLiteral("Displays version information."));
    parser.addOption(version);
    const QCommandLineOption presetOption(QStringLiteral("preset"),
                                          QStringLiteral("Opens the window with the settings of the preset FILE."),
                                          QStringLiteral("FILE"));
    parser.addOption(presetOption);
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("A file to select in the window."),
                                 QStringLiteral("[FILE...]"));
    parser.process(arguments);
    if (parser.isSet(version)) {
        std::fputs("velmora " VELMORA_VERSION "\n", stdout);
        std::exit(0);
    }
    if (preset)
        *preset = parser.value(presetOption);
    return parser.positionalArguments();
}

std::unique_ptr<TMainForm> openMainWindow(const QStringList& files)
{
    // Made whole before the current folder moves, which relative names are taken from.
    QStringList paths;
    for (const QString& file : files)
        paths << QFileInfo(file).absoluteFilePath();
    if (!paths.isEmpty())
        QDir::setCurrent(QFileInfo(paths.first()).absolutePath());
    auto form = std::make_unique<TMainForm>();
    form->selectFiles(paths);
    return form;
}

} // namespace velmora
