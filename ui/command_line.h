#pragma once

#include "platform/language.h"
#include "ui/Unit1.h"

#include <QStringList>

#include <memory>
#include <optional>

namespace velmora {

// The window's reverse-DNS name: its desktop entry, icon and metainfo are named after it.
inline constexpr const char* kDesktopId = "io.github.velmora.Velmora";

// True when the arguments ask only for help or the version, which need no display.
bool asksForHelpOrVersion(int argc, char** argv);

struct CommandLine
{
    QStringList files;                // each as given
    std::optional<Language> language; // --language ja|en
    QString preset;                   // --preset FILE, or empty
};

// What the command line asks for. --help and --version print to stdout and exit with 0; an
// unknown option, or a language other than ja and en, is named on stderr and exits with 1.
// Needs a QCoreApplication.
CommandLine readCommandLine(const QStringList& arguments);
// The language the window speaks: --language's, else the environment's (languageOfEnvironment()).
inline Language spokenLanguage(const CommandLine& line) { return line.language.value_or(languageOfEnvironment()); }
// The files, and with `preset` the FILE of --preset (or empty).
inline QStringList filesFromCommandLine(const QStringList& arguments, QString* preset = nullptr)
{
    CommandLine line = readCommandLine(arguments);
    if (preset != nullptr)
        *preset = line.preset;
    return line.files;
}

// The velmora-batch a shell runs for the window's copied command line, by its absolute path: the
// one beside the window (an install), else the one in the build tree's cli/ beside its ui/, else
// the one on PATH; the bare name when there is none.
QString findBatchProgram(const QString& programFolder);

// The window, opened in the folder of the first file with the given files of that folder
// selected. That folder becomes the current folder first, so Velmora starts there as if it had
// been started in it. Without files, or when that folder cannot be entered, it opens in the
// current folder as it always does.
std::unique_ptr<TMainForm> openMainWindow(const QStringList& files);

} // namespace velmora
