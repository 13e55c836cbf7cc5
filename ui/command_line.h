#pragma once

#include "ui/Unit1.h"

#include <QStringList>

#include <memory>

namespace velmora {

// The window's reverse-DNS name: its desktop entry, icon and metainfo are named after it.
inline constexpr const char* kDesktopId = "io.github.velmora.Velmora";

// True when the arguments ask only for help or the version, which need no display.
bool asksForHelpOrVersion(int argc, char** argv);

// The files named on the command line, each as given. --help and --version print to stdout and
// exit with 0; an unknown option is named on stderr and exits with 1. Needs a QCoreApplication.
// With `preset`, it is given the FILE of --preset, or empty.
QStringList filesFromCommandLine(const QStringList& arguments, QString* preset = nullptr);

// The window, opened in the folder of the first file with the given files of that folder
// selected. That folder becomes the current folder first, so Velmora starts there as if it had
// been started in it. Without files, or when that folder cannot be entered, it opens in the
// current folder as it always does.
std::unique_ptr<TMainForm> openMainWindow(const QStringList& files);

} // namespace velmora
