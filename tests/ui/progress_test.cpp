// A long run from the window: it repaints, takes input, shows how far it got, stops on Esc and
// stops when the window closes, with no file cut short.

#include "platform/messages.h"
#include "tests/support/bmp_builder.h"
#include "ui/file_list.h"
#include "ui_test_support.h"

#include <QDir>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

using namespace velmora;
using namespace velmora::uitest;
using velmora::test::makeBmp8;
using velmora::test::writeFile;

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject
{
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// 8 x 8 tiles of a 1024 x 1024 picture, up to level 4: 64,014 files, many seconds of work.
constexpr int kTileBytes = 1078 + 8 * 8;

} // namespace

class ProgressTest : public QObject, protected WindowFixture
{
    Q_OBJECT

private:
    QString m_out;

    // Opens the window on one large input, in tile mode, outputs into out/.
    void openOnLargeTileRun()
    {
        writeFile(m_folder->file("big.bmp"), makeBmp8(1024, 1024, [](int x, int y) { return std::uint8_t(x ^ y); }));
        m_out = m_folder->path() + "/out";
        QVERIFY(QDir().mkdir(m_out));
        m_form = openWindow();
        get<QRadioButton>("RadioButton_CropImg")->setChecked(true);
        get<QLineEdit>("Edit_cropX")->setText("8");
        get<QLineEdit>("Edit_cropY")->setText("8");
        get<QLineEdit>("Edit_zoommax")->setText("4");
        get<QLineEdit>("Edit_Dir")->setText(m_out);
        get<FileList>("FileListBox")->setSelectedAt(0, true);
    }

    // Every file in out/ is a whole tile under a final name; returns how many there are.
    int checkWholeTiles()
    {
        const QFileInfoList files = QDir(m_out).entryInfoList(QDir::Files | QDir::Hidden);
        for (const QFileInfo& f : files) {
            if (f.fileName().startsWith('.') || f.size() != kTileBytes) {
                qWarning() << "not a whole tile:" << f.fileName() << f.size();
                return -1;
            }
        }
        return int(files.size());
    }

private slots:
    void init() { m_folder = std::make_unique<StartFolder>(); }
    void cleanup() { closeAll(); }

    void escStopsALongRun()
    {
        openOnLargeTileRun();
        BoxLog boxes(*m_form);
        PaintCounter counter;
        m_form->installEventFilter(&counter);
        bool barShown = false, titleShown = false, typed = false, repainted = false;
        int paintsBefore = 0;
        QTimer::singleShot(900, m_form.get(), [&] {
            barShown =
                get<QProgressBar>("ProgressBar_run")->isVisible() && get<QPushButton>("Button_stop")->isVisible();
            titleShown = m_form->windowTitle().startsWith(QString::fromUtf8("Velmora – 1/1 – "));
            // A field takes input during the run, as it does while an unowned box is open.
            QLineEdit* field = get<QLineEdit>("Edit_basename");
            QTest::mouseClick(field, Qt::LeftButton);
            QTest::keyClick(field, Qt::Key_End);
            QTest::keyClicks(field, "x");
            typed = field->text() == "_outputx";
            paintsBefore = counter.paints;
            m_form->update();
        });
        QTimer::singleShot(1200, m_form.get(), [&] {
            repainted = counter.paints > paintsBefore;
            QTest::keyClick(m_form.get(), Qt::Key_Escape);
        });
        QTest::mouseClick(get("Button_OK"), Qt::LeftButton);

        QVERIFY(barShown);
        QVERIFY(titleShown);
        QVERIFY(typed);
        QVERIFY(repainted);
        QCOMPARE(boxes.boxes.size(), std::size_t(1));
        QCOMPARE(boxes.boxes[0].text, QString::fromUtf8(msg::text(MessageId::RunStopped)));
        QVERIFY(boxes.boxes[0].detail.contains("big.bmp"));
        QCOMPARE(boxes.boxes[0].owner, Owner::MainWindow);
        const int tiles = checkWholeTiles();
        QVERIFY(tiles > 0 && tiles < 64014);
        QVERIFY(boxes.boxes[0].detail.contains(QString::fromUtf8("書き込み %1 件、").arg(tiles)));
        // The window is as before the run, and ready for the next.
        QVERIFY(get("Button_OK")->isEnabled());
        QVERIFY(!m_form->running());
        QVERIFY(!get("ProgressBar_run")->isVisible());
        QCOMPARE(m_form->windowTitle().section(QString::fromUtf8(" – "), 0, 0), m_form->windowTitle());
    }

    // A run long enough to show its bar ends with 実行終了 only once the bar is full and the
    // title says 100 %. (A machine fast enough to end the run before the bar shows has nothing
    // to show.)
    void runOverComesAfterAFullBar()
    {
        openOnLargeTileRun();
        get<QLineEdit>("Edit_zoommax")->setText("2");
        BoxLog boxes(*m_form);
        bool barShown = false;
        int value = -1;
        QString title;
        boxes.whileOpen = [&](const Box& box) {
            if (box.text != QString::fromUtf8(msg::text(MessageId::RunOver)))
                return;
            auto* bar = get<QProgressBar>("ProgressBar_run");
            barShown = bar->isVisible();
            value = bar->value();
            title = m_form->windowTitle();
        };
        QTest::mouseClick(get("Button_OK"), Qt::LeftButton);
        QCOMPARE(boxes.texts().last(), QString("確認|") + msg::text(MessageId::RunOver));
        if (barShown) {
            QCOMPARE(value, 1000);
            QVERIFY2(title.endsWith(QString::fromUtf8(" – 1/1 – 100 %")), qPrintable(title));
        }
    }

    void closingStopsTheRunAndCloses()
    {
        openOnLargeTileRun();
        BoxLog boxes(*m_form);
        bool closedAtOnce = true;
        QTimer::singleShot(700, m_form.get(), [&] { closedAtOnce = m_form->close(); });
        QTest::mouseClick(get("Button_OK"), Qt::LeftButton);
        QVERIFY(!closedAtOnce);
        QVERIFY(boxes.boxes.empty()); // the window is going: no box holds it up
        const int tiles = checkWholeTiles();
        QVERIFY(tiles > 0 && tiles < 64014);
        QCoreApplication::sendPostedEvents(); // the close waits for the run's handler to return
        QVERIFY(!m_form->isVisible());
    }
};

QTEST_MAIN(ProgressTest)
#include "progress_test.moc"
