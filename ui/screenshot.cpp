// velmora-screenshot OUTDIR: shows the real window on the display it is given (Xvfb, from
// scripts/run-velmora) and saves what the display shows of it as PNG pictures: the short window
// as it opens, the tall window of the histogram after a run over the gray pictures of the
// current folder (its statistics, cumulative curve and each picture's own histogram) with the
// box that ends the run and its summary, and a long tile pyramid under way and then stopped.

#include "ui/Unit1.h"
#include "ui/file_list.h"
#include "ui/graph_picture.h"
#include "ui/qt_messages.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

bool grab(QWidget& window, const QString& path)
{
    QApplication::processEvents();
    QTest::qWait(0); // lets the display server catch up with the last paint
    const QRect area = window.frameGeometry();
    const QPixmap shot = window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    if (shot.isNull() || !shot.save(path, "PNG")) {
        std::fprintf(stderr, "velmora-screenshot: cannot save %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromUtf8(velmora::kApplicationTitle));
    if (argc != 2) {
        std::fprintf(stderr, "usage: velmora-screenshot OUTDIR\n");
        return 64;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // In the language of the environment, as velmora itself: LANG=en_US.UTF-8 for English pictures.
    velmora::installLanguage(velmora::languageOfEnvironment());

    TMainForm form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    if (!grab(form, out.filePath(QStringLiteral("velmora-window.png"))))
        return 1;

    // The histogram of every gray picture here; its report goes to a scratch folder, not here.
    auto* list = form.findChild<velmora::FileList*>(QStringLiteral("FileListBox"));
    for (int i = 0; i < list->count(); ++i)
        list->setSelectedAt(i, list->item(i)->text().contains(QLatin1String("gray")));
    form.findChild<QRadioButton*>(QStringLiteral("RadioButton_Histgram"))->click();
    // The samples' tallest bar, about 24,000 pixels, then stands 243 rows high: uncut.
    form.findChild<QLineEdit*>(QStringLiteral("Edit_scalling"))->setText(QStringLiteral("100"));
    auto* dir = form.findChild<QLineEdit*>(QStringLiteral("Edit_Dir"));
    const QString shownDir = dir->text();
    QTemporaryDir scratch;
    dir->setText(scratch.path());
    // A box over the window, taken with it and then answered.
    bool ok = true;
    const auto grabWithBox = [&](const QString& name) {
        return [&, name](QMessageBox& box, velmora::Owner) {
            QTest::qWait(100);
            const QRect area = form.frameGeometry().united(box.frameGeometry());
            const QPixmap shot = form.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
            const QString path = out.filePath(name);
            ok = ok && shot.save(path, "PNG");
            std::printf("%s\n", qPrintable(path));
            box.accept();
        };
    };
    // The box at the end of the run, with its summary line.
    form.messages().whileOpen = grabWithBox(QStringLiteral("velmora-summary.png"));
    // With the cumulative curve and each picture's own histogram, as the context menu offers.
    auto* graph = form.findChild<velmora::GraphPicture*>(QStringLiteral("Image_graph"));
    graph->setCumulative(true);
    graph->setComparing(true);
    form.Button_OKClick();
    if (!grab(form, out.filePath(QStringLiteral("velmora-histgram.png"))))
        return 1;

    // A pyramid of 4 × 4 tiles over the larger gray picture: a few hundred thousand tiles, long
    // enough to be seen under way, then stopped.
    for (int i = 0; i < list->count(); ++i)
        list->setSelectedAt(i, list->item(i)->text().contains(QLatin1String("gray-640")));
    form.findChild<QRadioButton*>(QStringLiteral("RadioButton_CropImg"))->click();
    form.findChild<QLineEdit*>(QStringLiteral("Edit_cropX"))->setText(QStringLiteral("4"));
    form.findChild<QLineEdit*>(QStringLiteral("Edit_cropY"))->setText(QStringLiteral("4"));
    form.findChild<QLineEdit*>(QStringLiteral("Edit_zoommax"))->setText(QStringLiteral("16"));
    QTimer::singleShot(1500, &form, [&] {
        ok = grab(form, out.filePath(QStringLiteral("velmora-progress.png"))) && ok;
        // Clicked, not Esc: without a window manager the window is never the active one, and
        // its shortcuts do not fire.
        QTest::mouseClick(form.findChild<QPushButton*>(QStringLiteral("Button_stop")), Qt::LeftButton);
    });
    form.messages().whileOpen = grabWithBox(QStringLiteral("velmora-stopped.png"));
    form.Button_OKClick();
    dir->setText(shownDir);
    return ok ? 0 : 1;
}
