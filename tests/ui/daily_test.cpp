// The window for daily use: the run's summary, the one question about existing outputs, presets,
// the command line of a run, drag and drop.

#include "engine/run_request.h"
#include "platform/messages.h"
#include "tests/support/bmp_builder.h"
#include "ui/file_list.h"
#include "ui_test_support.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QRadioButton>
#include <QTest>
#include <QUrl>

using namespace velmora;
using namespace velmora::uitest;
using velmora::test::makeBmp24;
using velmora::test::makeTemplate;
using velmora::test::readFile;
using velmora::test::writeFile;

namespace {

const QString kRunOver = QString("確認|") + msg::text(MessageId::RunOver);

void writeText(const QString& path, const std::string& text)
{
    writeFile(path.toStdString(), Bytes(text.begin(), text.end()));
}

Bytes grayInput(int size, std::uint8_t gray)
{
    return makeBmp24(size, size, [gray](int, int) { return velmora::test::Bgr{ gray, gray, gray }; });
}

} // namespace

class DailyTest : public QObject, protected WindowFixture
{
    Q_OBJECT

private:
    FileList* files() { return get<FileList>("FileListBox"); }
    // Inputs f0.bmp, f1.bmp, ... of 8 x 8, gray 10, 20, ..., and the window on them.
    void openOn(int count, bool eightBit = false)
    {
        for (int i = 0; i < count; ++i)
            writeFile(m_folder->file(QString("f%1.bmp").arg(i)),
                      eightBit
                          ? velmora::test::makeBmp8(8, 8, [i](int x, int y) { return std::uint8_t(x * 9 + y + i); })
                          : grayInput(8, std::uint8_t(10 * (i + 1))));
        m_form = openWindow();
    }
    void selectAll()
    {
        for (int i = 0; i < files()->count(); ++i)
            if (files()->item(i)->text().startsWith('f'))
                files()->setSelectedAt(i, true);
    }
    QStringList entriesOf() { return entries(*files()); }
    Bytes bytesOf(const char* name) { return readFile(m_folder->file(name)); }

private slots:
    void init()
    {
        m_folder = std::make_unique<StartFolder>();
        writeFile(m_folder->file("BmpHeadBase.dat"), makeTemplate());
    }
    void cleanup() { closeAll(); }

    // A run that goes on past a refused output ends with its counts under 実行終了, and every
    // failed file with its cause under Show details.
    void summaryCountsTheRun()
    {
        openOn(3);
        selectAll();
        const std::string blocked = m_folder->file("_output1.bmp");
        writeFile(blocked, { 1 });
        QVERIFY(QFile::setPermissions(QString::fromStdString(blocked), QFile::ReadOwner));
        BoxLog boxes(*m_form);
        boxes.press = QStringList{ "Button_replaceAll" };
        QTest::mouseClick(get("Button_OK"), Qt::LeftButton);
        QCOMPARE(boxes.boxes.size(), std::size_t(3)); // the question, the refusal, the end
        const Box& end = boxes.boxes.at(2);
        QCOMPARE(end.title + '|' + end.text, kRunOver);
        QCOMPARE(end.detail, QString("書き込み 2 件、スキップ 0 件、失敗 1 件"));
        QCOMPARE(end.details, QString("_output1.bmp (the grayscale output): 読み取り専用のファイルです"));
        QCOMPARE(bytesOf("_output1.bmp"), Bytes({ 1 }));
    }

    // Outputs that exist are asked about once, before anything is read: replaced, kept for this
    // run alone, or nothing run at all.
    void existingOutputsAskedOnce_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("replaced");
        QTest::addColumn<QString>("end");
        QTest::newRow("ReplaceAll") << "Button_replaceAll" << true << "書き込み 3 件、スキップ 0 件、失敗 0 件";
        QTest::newRow("SkipExisting") << "Button_skipExisting" << false << "書き込み 1 件、スキップ 2 件、失敗 0 件";
        QTest::newRow("Cancel") << "Button_cancelRun" << false << "";
    }
    void existingOutputsAskedOnce()
    {
        QFETCH(QString, answer);
        QFETCH(bool, replaced);
        QFETCH(QString, end);
        openOn(3);
        selectAll();
        writeFile(m_folder->file("_output0.bmp"), { 7 });
        writeFile(m_folder->file("_output2.bmp"), { 7 });
        BoxLog boxes(*m_form);
        boxes.press = QStringList{ answer };
        QTest::mouseClick(get("Button_OK"), Qt::LeftButton);
        QVERIFY(boxes.boxes.size() >= 1);
        const Box& question = boxes.boxes.at(0);
        QCOMPARE(question.text, QString("出力ファイルと同じ名前のファイルが 2 件あります。"));
        QCOMPARE(question.detail, QString("_output0.bmp\n_output2.bmp"));
        QVERIFY(question.windowBlocked);
        QCOMPARE(bytesOf("_output0.bmp") != Bytes({ 7 }), replaced);
        QCOMPARE(bytesOf("_output2.bmp") != Bytes({ 7 }), replaced);
        QCOMPARE(velmora::test::exists(m_folder->file("_output1.bmp")), !end.isEmpty());
        if (end.isEmpty()) {
            QCOMPARE(boxes.boxes.size(), std::size_t(1));
        } else {
            QCOMPARE(boxes.boxes.size(), std::size_t(2));
            QCOMPARE(boxes.boxes.at(1).detail, end);
        }
        // The answer was for that run: the combo box still says replace.
        QCOMPARE(get<QComboBox>("ComboBox_existing")->currentIndex(), 0);
    }

    // No question when the combo box has decided already, or when no output exists.
    void noQuestionWhenDecided()
    {
        openOn(2);
        selectAll();
        BoxLog boxes(*m_form);
        QTest::mouseClick(get("Button_OK"), Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList({ kRunOver }));
        get<QComboBox>("ComboBox_existing")->setCurrentIndex(1);
        QTest::mouseClick(get("Button_OK"), Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList({ kRunOver, kRunOver }));
        QCOMPARE(boxes.boxes.at(1).detail, QString("書き込み 0 件、スキップ 2 件、失敗 0 件"));
    }

    // Save settings writes every field; Load settings sets them back, in another window too.
    void presetSavedAndLoaded()
    {
        openOn(1);
        QTest::mouseClick(get("RadioButton_CropImg"), Qt::LeftButton);
        get<QLineEdit>("Edit_basename")->setText("tile_");
        get<QLineEdit>("Edit_cropX")->setText("4");
        get<QLineEdit>("Edit_zoommin")->setText("2");
        get<QCheckBox>("CheckBox_viewer")->setChecked(true);
        get<QCheckBox>("CheckBox_EndReport")->setChecked(false);
        get<QCheckBox>("CheckBox_keepGoing")->setChecked(true);
        get<QComboBox>("ComboBox_existing")->setCurrentIndex(1);
        const RunRequest saved = m_form->readFields();
        const QString path = m_folder->path() + "/daily.ini";
        QVERIFY(m_form->savePreset(path));
        QVERIFY(QFile::exists(path));

        m_form = openWindow();
        QVERIFY(m_form->readFields().mode != RunMode::CropImg);
        BoxLog boxes(*m_form);
        QVERIFY(m_form->loadPreset(path));
        QVERIFY(boxes.boxes.empty());
        QVERIFY(m_form->readFields() == saved);
        QVERIFY(get<QCheckBox>("CheckBox_keepGoing")->isChecked());
        QVERIFY(get<QLineEdit>("Edit_cropX")->isEnabled()); // the mode's fields, as a click gives them
    }

    // A malformed preset changes nothing and says where it is wrong; a newer one's keys are named.
    void presetRefusedOrWarned()
    {
        openOn(1);
        const RunRequest before = m_form->readFields();
        const QString bad = m_folder->path() + "/bad.ini";
        writeText(bad, std::string("[velmora]\nmode=reduce\nfactor=two\n"));
        BoxLog boxes(*m_form);
        QVERIFY(!m_form->loadPreset(bad));
        QCOMPARE(boxes.boxes.size(), std::size_t(1));
        QCOMPARE(boxes.boxes[0].text, QString("設定ファイルを読み込めません。"));
        QCOMPARE(boxes.boxes[0].detail, bad + ":3: 'factor' needs a whole number, not 'two'");
        QVERIFY(m_form->readFields() == before);

        const QString newer = m_folder->path() + "/newer.ini";
        writeText(newer, std::string("[velmora]\nversion=2\nmode=reduce\nfactor=3\nsharpen=1\n"));
        QVERIFY(m_form->loadPreset(newer));
        QCOMPARE(boxes.boxes.size(), std::size_t(2));
        QCOMPARE(boxes.boxes[1].detail, newer + ": sharpen");
        QCOMPARE(get<QLineEdit>("Edit_minimizescale")->text(), QString("3"));
        QVERIFY(get<QRadioButton>("RadioButton_planeminimize")->isChecked());

        // The threads have no field: a preset's stay for the runs to come, whatever is edited.
        const QString single = m_folder->path() + "/single.ini";
        writeText(single, std::string("[velmora]\nthreads=1\n"));
        QVERIFY(m_form->loadPreset(single));
        get<QLineEdit>("Edit_basename")->setText("t_");
        QCOMPARE(m_form->readFields().threads, 1u);
        QCOMPARE(m_form->readFields().basename, std::string("t_"));
    }

    // The copied command, run by a shell, writes the same files, byte for byte, as Execute.
    void commandLineGivesTheSameBytes_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("Gray") << "RadioButton_toGray";
        QTest::newRow("TilesWithViewer") << "RadioButton_CropImg";
    }
    void commandLineGivesTheSameBytes()
    {
        QFETCH(QString, mode);
        // A folder and a base name a shell would split or expand, unquoted.
        const QString odd = m_folder->path() + "/it's $HOME";
        QVERIFY(QDir().mkpath(odd + "/window"));
        QVERIFY(QDir().mkpath(odd + "/shell"));
        openOn(3, mode == "RadioButton_CropImg");
        selectAll();
        files()->setSelectedAt(1, false);
        QTest::mouseClick(get(mode.toLatin1().constData()), Qt::LeftButton);
        get<QLineEdit>("Edit_basename")->setText("a b*");
        get<QLineEdit>("Edit_cropX")->setText("4");
        get<QLineEdit>("Edit_cropY")->setText("4");
        get<QCheckBox>("CheckBox_viewer")->setChecked(true);
        get<QCheckBox>("CheckBox_EndReport")->setChecked(false);
        get<QLineEdit>("Edit_Dir")->setText(odd + "/window");
        BoxLog boxes(*m_form);
        QTest::mouseClick(get("Button_OK"), Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList());

        get<QLineEdit>("Edit_Dir")->setText(odd + "/shell");
        qputenv("PATH", QFileInfo(QStringLiteral(VELMORA_BATCH)).absolutePath().toLocal8Bit() + ":/usr/bin:/bin");
        m_form->findChild<QAction*>("Action_copyCommandLine")->trigger();
        const QString command = QGuiApplication::clipboard()->text();
        QVERIFY(command.contains("velmora-batch"));
        QProcess shell;
        shell.setWorkingDirectory(QDir::tempPath()); // the command goes to its folder itself
        shell.start("/bin/sh", { "-c", command });
        QVERIFY(shell.waitForFinished(60000));
        QCOMPARE(shell.exitCode(), 0);

        const QDir window(odd + "/window"), byShell(odd + "/shell");
        const QStringList names = window.entryList(QDir::Files);
        QVERIFY(names.size() >= 2);
        QCOMPARE(byShell.entryList(QDir::Files), names);
        for (const QString& name : names)
            QVERIFY2(readFile((window.path() + '/' + name).toStdString())
                         == readFile((byShell.path() + '/' + name).toStdString()),
                     qPrintable(name));
    }

    // Files, a folder, files of several folders, and what is no BMP, dropped on the window.
    void drops()
    {
        openOn(3);
        const QString other = m_folder->path() + "/other";
        QVERIFY(QDir().mkpath(other));
        writeFile((other + "/g.bmp").toStdString(), grayInput(8, 99));
        writeFile((other + "/h.bmp").toStdString(), grayInput(8, 98));
        writeFile((other + "/notes.txt").toStdString(), { 'x' });
        const auto drop = [this](const QStringList& paths) {
            QMimeData data;
            QList<QUrl> urls;
            for (const QString& path : paths)
                urls << QUrl::fromLocalFile(path);
            data.setUrls(urls);
            // Where the drop lands: on the window, past its controls.
            const QPoint at(300, 100);
            QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(m_form.get(), &enter);
            QVERIFY(enter.isAccepted());
            QDropEvent event(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(m_form.get(), &event);
            QVERIFY(event.isAccepted());
        };
        const auto selected = [this] {
            QStringList names;
            for (const std::string& path : files()->selectedPaths())
                names << QString::fromStdString(path);
            return names;
        };
        BoxLog boxes(*m_form);

        drop({ other + "/h.bmp" }); // another folder: browsed to, the file selected
        QCOMPARE(files()->directory(), other);
        QCOMPARE(selected(), QStringList({ other + "/h.bmp" }));

        // A PNG is as welcome, whatever the case of its suffix: the filter widens to show it.
        writeFile((other + "/p.PNG").toStdString(), { 1 });
        drop({ other + "/p.PNG", other + "/g.bmp" });
        QCOMPARE(selected(), QStringList({ other + "/g.bmp", other + "/p.PNG" }));
        QCOMPARE(get<QComboBox>("FilterComboBox")->currentIndex(), 2);

        drop({ m_folder->path() }); // a folder: browsed to, nothing selected
        QCOMPARE(QDir(files()->directory()), QDir(m_folder->path()));
        QCOMPARE(selected(), QStringList());

        const QStringList spread = { m_folder->path() + "/f2.bmp", other + "/g.bmp" };
        drop(spread); // several folders: the files listed by their paths, all selected
        QCOMPARE(entriesOf(), spread);
        QCOMPARE(selected(), spread);

        drop({ m_folder->path() + "/f0.bmp", other + "/notes.txt" }); // refused: nothing changes
        QCOMPARE(boxes.boxes.size(), std::size_t(1));
        QCOMPARE(boxes.boxes[0].text,
                 QString("BMP、PNG、TIFF の画像ファイル以外はドロップできません。\n何も選択しませんでした。"));
        QCOMPARE(boxes.boxes[0].detail, other + "/notes.txt");
        QCOMPARE(selected(), spread);

        // The dropped files run as any selection, and stay listed after the run.
        get<QLineEdit>("Edit_Dir")->setText(m_folder->path());
        QTest::mouseClick(get("Button_OK"), Qt::LeftButton);
        QCOMPARE(boxes.boxes.size(), std::size_t(2));
        QCOMPARE(boxes.boxes[1].detail, QString("書き込み 2 件、スキップ 0 件、失敗 0 件"));
        QCOMPARE(readFile(m_folder->file("_output1.bmp")).at(1078), std::uint8_t(99));
        QCOMPARE(entriesOf(), spread);
    }

    // Base names with {name}: an output named after its input; two inputs of one name refused
    // before anything is read.
    void nameTokens()
    {
        openOn(1);
        const QString other = m_folder->path() + "/other";
        QVERIFY(QDir().mkpath(other));
        writeFile((other + "/f0.bmp").toStdString(), grayInput(8, 99));
        get<QLineEdit>("Edit_basename")->setText("{name}_gray");
        BoxLog boxes(*m_form);
        files()->showFiles({ m_folder->path() + "/f0.bmp", other + "/f0.bmp" });
        QTest::mouseClick(get("Button_OK"), Qt::LeftButton);
        QCOMPARE(boxes.boxes.size(), std::size_t(1));
        QCOMPARE(boxes.boxes[0].text, QString::fromUtf8(msg::text(MessageId::OutputNameClash)));
        QCOMPARE(boxes.boxes[0].detail, m_folder->path() + "/f0.bmp, " + other + "/f0.bmp: f0_gray");
        QVERIFY(!QFile::exists(m_folder->path() + "/f0_gray.bmp"));

        files()->setSelectedAt(1, false);
        QTest::mouseClick(get("Button_OK"), Qt::LeftButton);
        QCOMPARE(boxes.boxes.size(), std::size_t(2));
        QCOMPARE(boxes.boxes[1].title + '|' + boxes.boxes[1].text, kRunOver);
        QVERIFY(QFile::exists(m_folder->path() + "/f0_gray.bmp"));
    }
};

QTEST_MAIN(DailyTest)
#include "daily_test.moc"
