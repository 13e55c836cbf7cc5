#include "ui/command_line.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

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

CommandLine readCommandLine(const QStringList& arguments)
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
    const QCommandLineOption language(QStringLiteral("language"),
                                      QStringLiteral("Speaks LANG, ja (Japanese) or en (English), whatever the "
                                                     "locale. Without it: ja under Japanese locales and C/POSIX, "
                                                     "else en; LANGUAGE can choose too."),
                                      QStringLiteral("LANG"));
    parser.addOption(language);
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("A file to select in the window."),
                                 QStringLiteral("[FILE...]"));
    parser.process(arguments);
    if (parser.isSet(version)) {
        std::fputs("velmora " VELMORA_VERSION "\n", stdout);
        std::exit(0);
    }
    CommandLine line{ parser.positionalArguments(), std::nullopt, parser.value(presetOption) };
    if (parser.isSet(language)) {
        line.language = languageNamed(parser.value(language).toStdString());
        if (!line.language) {
            std::fprintf(stderr, "velmora: unknown language '%s' (ja or en)\n", qPrintable(parser.value(language)));
            std::exit(1);
        }
    }
    return line;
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

QString findBatchProgram(const QString& programFolder)
{
    const QString name = QStringLiteral("velmora-batch");
    const QString beside = QStandardPaths::findExecutable(
        name, { programFolder, QDir(programFolder).absoluteFilePath(QStringLiteral("../cli")) });
    if (!beside.isEmpty())
        return QDir::cleanPath(beside);
    const QString onPath = QStandardPaths::findExecutable(name);
    return onPath.isEmpty() ? name : onPath;
}

} // namespace velmora
