// window_run: times runs of the real window, from the click on Execute to the end of the run.
//   window_run FOLDER OUTDIR RUNS [reduce|gray|tiles:W:H:ZOOM]
// Opens the window (offscreen unless a platform is given) on FOLDER, selects every file of its
// list as Ctrl+A would, picks the operation (reduce by 2 unless told) with outputs in OUTDIR and
// no end message, then clicks
// Execute RUNS times, each into an OUTDIR without earlier outputs (files named _output* are
// removed before each run, untimed), as a first run writes. Prints each run's seconds and CPU
// seconds on stderr and the median seconds on stdout. Exits 1 if a run showed any message: a run
// that stopped early is not a time worth reporting.

#include "ui/Unit1.h"
#include "ui/file_list.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <vector>

namespace {

// The CPU seconds this process has used, in user and system mode together.
double cpuSeconds()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return static_cast<double>(use.ru_utime.tv_sec + use.ru_stime.tv_sec)
        + static_cast<double>(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

template <class T> T* control(QWidget& form, const char* name)
{
    T* w = form.findChild<T*>(QString::fromLatin1(name));
    if (w == nullptr) {
        std::fprintf(stderr, "window_run: no control %s\n", name);
        std::exit(1);
    }
    return w;
}

} // namespace

int main(int argc, char** argv)
{
    if ((argc != 4 && argc != 5) || std::atoi(argv[3]) < 1) {
        std::fprintf(stderr, "usage: window_run FOLDER OUTDIR RUNS [reduce|gray|tiles:W:H:ZOOM]\n");
        return 64;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString folder = QFile::decodeName(argv[1]), outDir = QFile::decodeName(argv[2]);
    const int runs = std::atoi(argv[3]);
    if (!QDir::setCurrent(folder)) {
        std::fprintf(stderr, "window_run: cannot enter %s\n", argv[1]);
        return 1;
    }

    TMainForm form;
    form.show();
    QApplication::processEvents();
    const QString mode = argc == 5 ? QString::fromLatin1(argv[4]) : QStringLiteral("reduce");
    if (mode == QLatin1String("gray")) {
        control<QRadioButton>(form, "RadioButton_toGray")->click();
    } else if (mode.startsWith(QLatin1String("tiles:")) && mode.count(QLatin1Char(':')) == 3) {
        const QStringList v = mode.split(QLatin1Char(':'));
        control<QRadioButton>(form, "RadioButton_CropImg")->click();
        control<QLineEdit>(form, "Edit_cropX")->setText(v[1]);
        control<QLineEdit>(form, "Edit_cropY")->setText(v[2]);
        control<QLineEdit>(form, "Edit_zoommax")->setText(v[3]);
    } else if (mode == QLatin1String("reduce")) {
        control<QRadioButton>(form, "RadioButton_planeminimize")->click();
        control<QLineEdit>(form, "Edit_minimizescale")->setText(QStringLiteral("2"));
    } else {
        std::fprintf(stderr, "window_run: unknown operation %s\n", argv[4]);
        return 64;
    }
    control<QLineEdit>(form, "Edit_Dir")->setText(outDir);
    control<QCheckBox>(form, "CheckBox_EndReport")->setChecked(false);
    auto* list = control<velmora::FileList>(form, "FileListBox");
    list->selectAll();
    const int selected = list->SelCount();
    int shown = 0;
    form.messages().whileOpen = [&shown](QMessageBox& box, velmora::Owner) {
        std::fprintf(stderr, "window_run: the run showed \"%s\"\n", qPrintable(box.text()));
        ++shown;
        box.accept();
    };
    auto* execute = control<QPushButton>(form, "Button_OK");

    std::vector<double> seconds;
    QDir out(outDir, QStringLiteral("_output*"), QDir::NoSort, QDir::Files);
    for (int i = 0; i < runs; ++i) {
        out.refresh(); // QDir keeps the names it read last: those of before the previous run
        for (const QString& name : out.entryList())
            out.remove(name);
        QElapsedTimer clock;
        const double cpu = cpuSeconds();
        clock.start();
        execute->click();
        seconds.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        std::fprintf(stderr, "run %d: %d files, %.3f s, %.3f s of CPU\n", i + 1, selected, seconds.back(),
                     cpuSeconds() - cpu);
        QApplication::processEvents(); // what the window would do between two clicks
        list->selectAll();             // a run may read the list anew; the next run takes every file again
    }
    if (shown > 0)
        return 1;
    std::sort(seconds.begin(), seconds.end());
    const std::size_t mid = seconds.size() / 2;
    std::printf("%.6f\n", seconds.size() % 2 ? seconds[mid] : (seconds[mid - 1] + seconds[mid]) / 2);
    return 0;
}
