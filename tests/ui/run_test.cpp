// Execute on the real window: outputs, the cursor, the message boxes, one run at a time, fields
// changed while an unowned box is open, the list's index error, and closing during a run.

#include "platform/messages.h"
#include "tests/support/bmp_builder.h"
#include "tests/support/whole_number_cases.h"
#include "ui/file_list.h"
#include "ui/folder_list.h"
#include "ui/graph_picture.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

using namespace velmora;
using namespace velmora::uitest;
using velmora::test::makeBmp24;
using velmora::test::makeBmp8;
using velmora::test::makeTemplate;
using velmora::test::readFile;
using velmora::test::writeFile;

namespace {

// Outputs of a 60 x 60 input (4678 bytes) fail under this limit; those of 8 x 8 (1142) pass.
constexpr unsigned long kLimit = 4096;

const QString kRunOver = QString("確認|") + msg::text(MessageId::RunOver);
const QString kEndedAtInput = QString("確認|入力ファイルの失敗で実行を終えました。");
const QString kWriteFailed =
    QString(msg::text(MessageId::WriteFailedCaption)) + '|' + msg::text(MessageId::WriteFailed);

// A 24-bit input of one colour whose gray value is `gray`.
Bytes grayInput(int size, std::uint8_t gray)
{
    return makeBmp24(size, size, [gray](int, int) { return velmora::test::Bgr{ gray, gray, gray }; });
}

} // namespace

class RunTest : public QObject, protected WindowFixture
{
    Q_OBJECT

private:
    FileList* files() { return get<FileList>("FileListBox"); }
    // Execute with writes limited, so the outputs of the 60 x 60 inputs fail for real.
    void executeUnderLimit()
    {
        FileSizeLimit limit(kLimit);
        QTest::mouseClick(get("Button_OK"), Qt::LeftButton);
    }
    // Executes under the limit, doing `action` while the unowned box of the first write failure
    // is open, as a user might before dismissing it.
    void executeWhileUnownedBoxOpen(BoxLog& boxes, const std::function<void()>& action)
    {
        boxes.whileOpen = [&](const Box& box) {
            if (box.owner == Owner::None)
                action();
        };
        executeUnderLimit();
    }
    // Writes inputs f0.bmp, f1.bmp, ... of the given sizes, gray value 10 * (index + 1), and
    // opens the window on them.
    void openOn(std::initializer_list<int> sizes)
    {
        int i = 0;
        for (int size : sizes) {
            writeFile(m_folder->file(QString("f%1.bmp").arg(i)), grayInput(size, std::uint8_t(10 * (i + 1))));
            ++i;
        }
        m_form = openWindow();
    }
    void select(std::initializer_list<int> rows)
    {
        for (int r : rows)
            files()->setSelectedAt(r, true);
    }
    void selectName(const QString& name)
    {
        const QList<QListWidgetItem*> found = files()->findItems(name, Qt::MatchExactly);
        QVERIFY2(found.size() == 1, qPrintable(name));
        found.first()->setSelected(true);
    }
    QStringList listed()
    {
        QStringList out;
        for (int i = 0; i < files()->count(); ++i)
            out << files()->item(i)->text();
        return out;
    }
    QStringList selectedNames()
    {
        QStringList out;
        for (int i = 0; i < files()->count(); ++i)
            if (files()->item(i)->isSelected())
                out << files()->item(i)->text();
        return out;
    }
    QString cursorName() { return files()->currentItem() ? files()->currentItem()->text() : QString(); }
    bool exists(const char* name) { return velmora::test::exists(m_folder->file(name)); }
    // The first pixel of a grayscale output, -1 when there is none.
    int firstPixel(const char* name)
    {
        const std::string path = m_folder->file(name);
        if (!velmora::test::exists(path))
            return -1;
        const Bytes out = readFile(path);
        return out.size() > 1078 ? out[1078] : -1;
    }

private slots:
    void init()
    {
        m_folder = std::make_unique<StartFolder>();
        writeFile(m_folder->file("BmpHeadBase.dat"), makeTemplate());
    }
    void cleanup() { closeAll(); }

    // Three of six entries selected: visited in list order, numbered 0 to 2, the cursor left on
    // the last one, and the end message in a modal box owned by the window. The list is read
    // again: the outputs show, the selection and the cursor stay on their files.
    void executeOnSelection()
    {
        openOn({ 8, 8, 8, 8, 8, 8 });
        select({ 1, 3, 4 });
        files()->setItemIndex(0);
        BoxLog boxes(*m_form);
        QTest::mouseClick(get("Button_OK"), Qt::LeftButton);

        QCOMPARE(firstPixel("_output0.bmp"), 20);
        QCOMPARE(firstPixel("_output1.bmp"), 40);
        QCOMPARE(firstPixel("_output2.bmp"), 50);
        QVERIFY(!exists("_output3.bmp"));
        QCOMPARE(listed(),
                 QStringList({ "_output0.bmp", "_output1.bmp", "_output2.bmp", "f0.bmp", "f1.bmp", "f2.bmp", "f3.bmp",
                               "f4.bmp", "f5.bmp" }));
        QCOMPARE(cursorName(), QString("f4.bmp"));
        QCOMPARE(selectedNames(), QStringList({ "f1.bmp", "f3.bmp", "f4.bmp" }));
        QCOMPARE(files()->SelCount(), 3);
        QCOMPARE(boxes.texts(), QStringList({ kRunOver }));
        const Box& end = boxes.boxes.at(0);
        QCOMPARE(end.owner, Owner::MainWindow);
        QCOMPARE(end.icon, QMessageBox::NoIcon);
        QCOMPARE(end.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
        QVERIFY(end.windowBlocked);
        QVERIFY(!end.executeEnabled);
        QVERIFY(get("Button_OK")->isEnabled());
        QVERIFY(!m_form->running());
    }

    void altXRunsExecute()
    {
        openOn({ 8 });
        select({ 0 });
        BoxLog boxes(*m_form);
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        // A mnemonic presses the button and clicks it from the event loop, as a mouse would.
        QSignalSpy clicked(get<QPushButton>("Button_OK"), &QPushButton::clicked);
        QTest::keyClick(m_form.get(), Qt::Key_X, Qt::AltModifier);
        QVERIFY(clicked.wait());
        QCOMPARE(firstPixel("_output0.bmp"), 10);
        QCOMPARE(boxes.texts(), QStringList({ kRunOver }));
    }

    void endReport_data()
    {
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("Ticked") << true << QStringList{ kRunOver };
        QTest::newRow("Unticked") << false << QStringList{};
    }
    // Nothing selected: no file is read, and the end message follows the tick alone.
    void endReport()
    {
        QFETCH(bool, ticked);
        QFETCH(QStringList, shown);
        openOn({ 8 });
        get<QCheckBox>("CheckBox_EndReport")->setChecked(ticked);
        BoxLog boxes(*m_form);
        QTest::mouseClick(get("Button_OK"), Qt::LeftButton);
        QCOMPARE(boxes.texts(), shown);
        QVERIFY(!exists("_output0.bmp"));
    }

    // A refused input (the second of four) ends the run, which then says what it wrote and how
    // many selected inputs it left; 失敗しても続行 goes on past it to 実行終了, its number unused.
    void refusedInput_data()
    {
        QTest::addColumn<bool>("keepGoing");
        QTest::addColumn<QString>("lastBox");
        QTest::addColumn<QString>("lastDetail");
        QTest::addColumn<QStringList>("written");
        QTest::newRow("EndsTheRun")
            << false << kEndedAtInput
            << QString(msg::text(MessageId::RunSummary)).replace("%1", "1").replace("%2", "0").replace("%3", "1")
                + "\n選択した 4 件のうち 2 件は処理していません。"
            << QStringList{ "_output0.bmp" };
        QTest::newRow("KeepGoing")
            << true << kRunOver
            << QString(msg::text(MessageId::RunSummary)).replace("%1", "3").replace("%2", "0").replace("%3", "1")
            << QStringList{ "_output0.bmp", "_output2.bmp", "_output3.bmp" };
    }
    void refusedInput()
    {
        QFETCH(bool, keepGoing);
        QFETCH(QString, lastBox);
        QFETCH(QString, lastDetail);
        QFETCH(QStringList, written);
        openOn({ 8, 8, 8, 8 });
        writeFile(m_folder->file("f1.bmp"), makeBmp8(4, 4, [](int, int) { return std::uint8_t(1); }));
        select({ 0, 1, 2, 3 });
        get<QCheckBox>("CheckBox_keepGoing")->setChecked(keepGoing);
        BoxLog boxes(*m_form);
        QTest::mouseClick(get("Button_OK"), Qt::LeftButton);
        QCOMPARE(boxes.texts(),
                 QStringList({ QString(msg::text(MessageId::InputFileCaption)) + "1|" + msg::text(MessageId::WrongKind),
                               lastBox }));
        QCOMPARE(boxes.boxes.back().detail, lastDetail);
        QCOMPARE(QDir(m_folder->path()).entryList({ "_output*" }, QDir::Files), written);
    }

    void failureDetail_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("detail");
        QTest::newRow("MissingInput") << "missing" << QString("確認|") + msg::text(MessageId::CannotOpenInput)
                                      << "f0.bmp: ファイルまたはフォルダが存在しません";
        QTest::newRow("InputIsAFolder") << "folder" << QString("確認|") + msg::text(MessageId::CannotOpenInput)
                                        << "f0.bmp: ファイルではなくフォルダです";
        QTest::newRow("WrongKind")
            << "eight" << QString(msg::text(MessageId::InputFileCaption)) + "0|" + msg::text(MessageId::WrongKind)
            << "f0.bmp: 8-bit; grayscale reads 24-bit, and 32-bit uncompressed or with standard BITFIELDS";
        // Outputs: an output folder at fault is told before any input; the grayscale output says
        // what it is, as the text speaks of the reduction image.
        const QString cannotOpen = QString("確認|") + msg::text(MessageId::CannotOpenOutput);
        const QString folderUnusable = QString("確認|") + msg::text(MessageId::OutputFolderUnusable);
        QTest::newRow("MissingFolder") << "missingFolder" << folderUnusable
                                       << "missing: ファイルまたはフォルダが存在しません";
        QTest::newRow("FolderThroughAFile")
            << "folderThroughAFile" << folderUnusable << "f0.bmp: パスの途中がフォルダではありません";
        QTest::newRow("ReadOnlyEarlierOutput")
            << "readOnly" << cannotOpen << "_output0.bmp (the grayscale output): 読み取り専用のファイルです";
        QTest::newRow("FolderWhereTheFileGoes")
            << "folderInTheWay" << cannotOpen << "_output0.bmp (the grayscale output): ファイルではなくフォルダです";
        QTest::newRow("DiskFull") << "diskFull" << kWriteFailed << "_output0.bmp: ディスクの空き容量が足りません";
    }
    // The box of a failure names the file and the cause on a line of its own under the fixed text.
    void failureDetail()
    {
        QFETCH(QString, cause);
        QFETCH(QString, box);
        QFETCH(QString, detail);
        openOn({ 60 });
        select({ 0 });
        get<QCheckBox>("CheckBox_EndReport")->setChecked(false);
        const std::string input = m_folder->file("f0.bmp");
        const std::string output = m_folder->file("_output0.bmp");
        if (cause == "missing") {
            QVERIFY(QFile::remove(QString::fromStdString(input)));
        } else if (cause == "folder") {
            QVERIFY(QFile::remove(QString::fromStdString(input)));
            QVERIFY(QDir().mkdir(QString::fromStdString(input)));
        } else if (cause == "eight") {
            writeFile(input, makeBmp8(4, 4, [](int, int) { return std::uint8_t(1); }));
        } else if (cause == "missingFolder") {
            get<QLineEdit>("Edit_Dir")->setText(m_folder->path() + "/missing");
        } else if (cause == "folderThroughAFile") {
            get<QLineEdit>("Edit_Dir")->setText(QString::fromStdString(input));
        } else if (cause == "readOnly") {
            writeFile(output, { 1 });
            QVERIFY(QFile::setPermissions(QString::fromStdString(output), QFile::ReadOwner));
        } else if (cause == "folderInTheWay") {
            QVERIFY(QDir().mkdir(QString::fromStdString(output)));
        }
        BoxLog boxes(*m_form);
        if (cause == "diskFull")
            executeUnderLimit();
        else
            QTest::mouseClick(get("Button_OK"), Qt::LeftButton);
        if (cause == "readOnly" || cause == "folderInTheWay") {
            // Asked first about the file in the output's way, and answered: replace it.
            QCOMPARE(boxes.boxes.at(0).text, QString("出力ファイルと同じ名前のファイルが 1 件あります。"));
            boxes.boxes.erase(boxes.boxes.begin());
        }
        QCOMPARE(boxes.texts(), QStringList({ box }));
        QCOMPARE(boxes.boxes.at(0).detail, detail);
        if (cause == "readOnly") {
            QCOMPARE(readFile(output), Bytes({ 1 }));
        } else if (cause == "folderInTheWay") {
            QVERIFY(QFileInfo(QString::fromStdString(output)).isDir());
        } else {
            QVERIFY(!exists("_output0.bmp"));
        }
    }

    // Fields that would write outside the output folder or make no tile, and an output folder
    // that takes no file, are told in one box naming the field or the folder, before any input
    // is read: nothing is written and the run does not end with 実行終了.
    void refusedBeforeAnyInput_data()
    {
        QTest::addColumn<QString>("radio");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("detail");
        const QString confirm = "確認|";
        QTest::newRow("BasenameWithAFolder") << "RadioButton_toGray"
                                             << "Edit_basename"
                                             << "../x_" << confirm + msg::text(MessageId::BadBasename) << "「../x_」";
        QTest::newRow("TileWidthZero") << "RadioButton_CropImg"
                                       << "Edit_cropX"
                                       << "0" << confirm + msg::text(MessageId::BadCropX) << "「0」";
        QTest::newRow("TileHeightNegative") << "RadioButton_CropImg"
                                            << "Edit_cropY"
                                            << "-5" << confirm + msg::text(MessageId::BadCropY) << "「-5」";
        QTest::newRow("TileWidthHuge") << "RadioButton_CropImg"
                                       << "Edit_cropX"
                                       << "70000" << confirm + msg::text(MessageId::BadCropX) << "「70000」";
        QTest::newRow("MissingFolder") << "RadioButton_planeminimize"
                                       << "Edit_Dir"
                                       << "missing" << confirm + msg::text(MessageId::OutputFolderUnusable)
                                       << "missing: ファイルまたはフォルダが存在しません";
    }
    void refusedBeforeAnyInput()
    {
        QFETCH(QString, radio);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, box);
        QFETCH(QString, detail);
        for (int i = 0; i < 5; ++i)
            writeFile(m_folder->file(QString("f%1.bmp").arg(i)),
                      makeBmp8(40, 40, [](int, int) { return std::uint8_t(1); }));
        m_form = openWindow();
        select({ 0, 1, 2, 3, 4 });
        QTest::mouseClick(get(radio.toLatin1().constData()), Qt::LeftButton);
        QVERIFY(get<QRadioButton>(radio.toLatin1().constData())->isChecked());
        get<QLineEdit>(field.toLatin1().constData())
            ->setText(field == "Edit_Dir" ? m_folder->path() + "/" + typed : typed);
        const QStringList before = listed();
        BoxLog boxes(*m_form);
        QTest::mouseClick(get("Button_OK"), Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList({ box }));
        QCOMPARE(boxes.boxes.at(0).detail, detail);
        QCOMPARE(boxes.boxes.at(0).owner, Owner::MainWindow);
        QCOMPARE(listed(), before);
        QVERIFY(!QFileInfo::exists(m_folder->path() + "/../x_0.bmp"));
    }

    // Tiles larger than every picture write nothing: the end says so.
    void nothingWrittenIsSaid()
    {
        writeFile(m_folder->file("f0.bmp"), makeBmp8(40, 40, [](int, int) { return std::uint8_t(1); }));
        m_form = openWindow();
        select({ 0 });
        QTest::mouseClick(get("RadioButton_CropImg"), Qt::LeftButton);
        BoxLog boxes(*m_form);
        QTest::mouseClick(get("Button_OK"), Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList({ kRunOver }));
        QCOMPARE(boxes.boxes.at(0).detail, QString("書き込み 0 件、スキップ 0 件、失敗 0 件"));
    }

    // While the unowned write-failure box is open, the window takes input but Execute, by
    // button, Alt+X or a direct call, starts nothing.
    void runGuard()
    {
        openOn({ 60, 8 });
        select({ 0, 1 });
        BoxLog boxes(*m_form);
        std::size_t shownWhileOpen = 0;
        bool usable = false;
        executeWhileUnownedBoxOpen(boxes, [&] {
            usable = QApplication::activeModalWidget() == nullptr && m_form->isEnabled();
            QTest::mouseClick(get("Button_OK"), Qt::LeftButton);
            m_form->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
            QTest::keyClick(m_form.get(), Qt::Key_X, Qt::AltModifier);
            m_form->Button_OKClick();
            shownWhileOpen = boxes.boxes.size();
        });
        QCOMPARE(boxes.texts(), QStringList({ kWriteFailed, kRunOver }));
        QCOMPARE(shownWhileOpen, std::size_t(1)); // no second run showed anything
        const Box& failure = boxes.boxes.at(0);
        QCOMPARE(failure.owner, Owner::None);
        QCOMPARE(failure.modality, Qt::NonModal);
        QVERIFY(!failure.windowBlocked);
        QVERIFY(!failure.executeEnabled);
        QVERIFY(usable);
        QCOMPARE(failure.icon, QMessageBox::NoIcon);
        QVERIFY(!exists("_output0.bmp")); // the partial output is removed
        QCOMPARE(firstPixel("_output1.bmp"), 20);
        QVERIFY(get("Button_OK")->isEnabled());
    }

    // Another mode picked and Execute pressed while the write-failure box is open: no second
    // run starts, and the run goes on in the new mode, which refuses the next 24-bit input.
    void modeChangedWhileBoxOpen()
    {
        openOn({ 60, 8, 8 });
        select({ 0, 1, 2 });
        BoxLog boxes(*m_form);
        executeWhileUnownedBoxOpen(boxes, [&] {
            QTest::mouseClick(get("RadioButton_planeminimize"), Qt::LeftButton);
            QTest::mouseClick(get("Button_OK"), Qt::LeftButton);
        });
        QCOMPARE(boxes.texts(),
                 QStringList({ kWriteFailed,
                               QString(msg::text(MessageId::InputFileCaption)) + "1|" + msg::text(MessageId::WrongKind),
                               kEndedAtInput }));
        QCOMPARE(boxes.boxes.back().detail.section(u'\n', 1), QString("選択した 3 件のうち 1 件は処理していません。"));
        QVERIFY(!exists("_output0.bmp"));
        QVERIFY(!exists("_output1.bmp"));
        QVERIFY(!exists("_output2.bmp"));
        QVERIFY(get("Button_OK")->isEnabled());
    }

    void changedWhileBoxOpen_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("outputs");
        QTest::newRow("Basename") << "Edit_basename"
                                  << "_next" << QStringList{ "_next1.bmp", "_next2.bmp" };
        QTest::newRow("Dir") << "Edit_Dir"
                             << "out" << QStringList{ "out/_output1.bmp", "out/_output2.bmp" };
    }
    // A field typed into while the unowned box of the first input is open applies to the inputs
    // that follow.
    void changedWhileBoxOpen()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QStringList, outputs);
        QVERIFY(QDir(m_folder->path()).mkdir("out"));
        openOn({ 60, 8, 8 });
        select({ 0, 1, 2 });
        BoxLog boxes(*m_form);
        executeWhileUnownedBoxOpen(boxes, [&] {
            auto* edit = get<QLineEdit>(field.toLatin1().constData());
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Delete);
            QTest::keyClicks(edit, typed);
        });
        QCOMPARE(boxes.texts(), QStringList({ kWriteFailed, kRunOver }));
        for (const QString& name : outputs)
            QVERIFY2(exists(name.toUtf8().constData()), qPrintable(name));
        QVERIFY(!exists("_output1.bmp"));
        QVERIFY(!exists("_output2.bmp"));
    }

    // A selected file removed while the unowned box is open: the run ends at it, and the list read
    // again keeps the selection of the files still there, the outputs unselected beside them.
    void listReadAgainAfterRun()
    {
        openOn({ 60, 8, 8, 8 });
        select({ 0, 1, 3 });
        BoxLog boxes(*m_form);
        executeWhileUnownedBoxOpen(boxes, [&] { QVERIFY(QFile::remove(m_folder->path() + "/f3.bmp")); });
        QVERIFY(exists("_output1.bmp"));
        QCOMPARE(listed(), QStringList({ "_output1.bmp", "f0.bmp", "f1.bmp", "f2.bmp" }));
        QCOMPARE(selectedNames(), QStringList({ "f0.bmp", "f1.bmp" }));
        QCOMPARE(files()->SelCount(), 2);
        QCOMPARE(cursorName(), QString("_output1.bmp")); // its own file gone, the cursor is on entry 0
        QTRY_COMPARE(m_form->windowTitle(), QString("Velmora – 2 selected"));
    }

    void selectionChangedWhileBoxOpen()
    {
        openOn({ 60, 8, 8 });
        select({ 0, 1, 2 });
        BoxLog boxes(*m_form);
        executeWhileUnownedBoxOpen(boxes, [&] { files()->setSelectedAt(2, false); });
        QCOMPARE(boxes.texts(), QStringList({ kWriteFailed, kRunOver }));
        QCOMPARE(firstPixel("_output1.bmp"), 20);
        QVERIFY(!exists("_output2.bmp"));
        QCOMPARE(cursorName(), QString("f1.bmp"));
    }

    // Browsing elsewhere while the box is open reads the list anew with nothing selected: the run
    // ends after the input in hand, as it does when the selection runs out.
    void browsedWhileBoxOpen()
    {
        QVERIFY(QDir(m_folder->path()).mkdir("sub"));
        openOn({ 60, 8, 8 });
        select({ 0, 1, 2 });
        BoxLog boxes(*m_form);
        executeWhileUnownedBoxOpen(
            boxes, [&] { QVERIFY(get<FolderList>("DirectoryListBox")->setDirectory(m_folder->path() + "/sub")); });
        QCOMPARE(boxes.texts(), QStringList({ kWriteFailed, kRunOver }));
        QVERIFY(!exists("_output1.bmp"));
        QVERIFY(!exists("sub/_output1.bmp"));
        QCOMPARE(files()->count(), 0);
    }

    // The selection grows behind the walk while a box is open, so the walk runs past the last
    // entry: the list's index error is shown under the application's title with an error icon,
    // the run ends without its end message, and the window goes on working.
    void indexErrorShown()
    {
        openOn({ 8, 60, 8 });
        select({ 1, 2 });
        BoxLog boxes(*m_form);
        executeWhileUnownedBoxOpen(boxes, [&] { files()->setSelectedAt(0, true); });
        QCOMPARE(boxes.texts(), QStringList({ kWriteFailed, "Velmora|リストのインデックスが範囲を超えています (3)" }));
        const Box& error = boxes.boxes.at(1);
        QCOMPARE(error.icon, QMessageBox::Critical);
        QVERIFY(error.windowBlocked);
        QCOMPARE(firstPixel("_output1.bmp"), 30);
        QVERIFY(!m_form->running());
        QVERIFY(get("Button_OK")->isEnabled());

        // The next run works as ever.
        boxes.boxes.clear();
        files()->clearSelection();
        selectName("f0.bmp");
        QTest::mouseClick(get("Button_OK"), Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList({ kRunOver }));
        QCOMPARE(firstPixel("_output0.bmp"), 10);
    }

    // Closing the window while an unowned box is open: the run stops after the output in hand,
    // with no box of its own, and then the window closes.
    void closeDuringRun()
    {
        openOn({ 60, 8, 8 });
        select({ 0, 1, 2 });
        BoxLog boxes(*m_form);
        bool closedAtOnce = true;
        executeWhileUnownedBoxOpen(boxes, [&] { closedAtOnce = m_form->close(); });
        QVERIFY(!closedAtOnce);
        QCOMPARE(boxes.texts(), QStringList({ kWriteFailed }));
        QVERIFY(!exists("_output1.bmp"));
        QVERIFY(!exists("_output2.bmp"));
        QCoreApplication::sendPostedEvents(); // the close waits for the run's handler to return
        QVERIFY(!m_form->isVisible());
    }

    void closeWhenIdle()
    {
        openOn({ 8 });
        QVERIFY(m_form->close());
    }

    // Mode Histgram: the counts of both inputs summed and drawn on the window's picture, row fill
    // of the 5-wide input left out; the report written beside it.
    void histogramOnWindow()
    {
        writeFile(m_folder->file("a.bmp"), makeBmp8(8, 8, [](int, int) { return std::uint8_t(3); }));
        writeFile(m_folder->file("b.bmp"), makeBmp8(5, 4, [](int, int) { return std::uint8_t(7); }));
        m_form = openWindow();
        QTest::mouseClick(get("RadioButton_Histgram"), Qt::LeftButton);
        auto* scaling = get<QLineEdit>("Edit_scalling");
        scaling->setText("2");
        select({ 0, 1 });
        BoxLog boxes(*m_form);
        QTest::mouseClick(get("Button_OK"), Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList({ kRunOver }));

        // The statistics of the sum under the graph, and each input's counts for the comparison.
        QCOMPARE(get<QLabel>("Label_stats")->text(),
                 QStringLiteral("画素数 84　最小 3　最大 7　平均 3.952　標準偏差 1.704\n"
                                "中央値 3　最頻値 3　1%点 3　5%点 3　25%点 3　75%点 3　95%点 7　99%点 7"));
        QVERIFY(m_form->rect().contains(get("Label_stats")->geometry()));
        const std::vector<HistogramColumn>& columns = get<GraphPicture>("Image_graph")->columns();
        QCOMPARE(columns.size(), std::size_t(2));
        QCOMPARE(columns[1].counts[7], std::uint64_t(20));
        QVERIFY(get<GraphPicture>("Image_graph")->comparable());

        const QImage graph = get<GraphPicture>("Image_graph")->image();
        QCOMPARE(graph.size(), QSize(513, 353));
        const QRgb white = qRgb(255, 255, 255), red = qRgb(255, 0, 0), blue = qRgb(0, 0, 255);
        // clang-format off
        const struct { int x, y; QRgb colour; } probes[] = {
            {   0, 344, red   }, { 511, 344, red   }, { 512, 344, white }, {   0, 345, white },
            {   0, 343, white }, {   6, 343, blue  }, {   7, 312, blue  }, {   6, 311, white },
            {  14, 334, blue  }, {  15, 333, white }, {   8, 343, white }, {   0,   0, white },
        };
        // clang-format on
        for (const auto& p : probes)
            QVERIFY2(graph.pixel(p.x, p.y) == p.colour, qPrintable(QString("%1,%2").arg(p.x).arg(p.y)));

        const Bytes report = readFile(m_folder->file("_histgram.txt"));
        const QByteArray text(reinterpret_cast<const char*>(report.data()), qsizetype(report.size()));
        QVERIFY(text.contains("\r\nCOLORNUM[3]=64\r\nCOLORNUM[4]=0\r\n"));
        QVERIFY(text.contains("\r\nCOLORNUM[7]=20\r\n"));
        QVERIFY(text.endsWith("COLORNUM[255]=0\r\nALL PIXEL = 84"));

        // In the window as on its own, the keys move the graph's readout, Page Up and Page Down
        // by 16; and the graph saved takes the statistics shown under it.
        auto* picture = get<GraphPicture>("Image_graph");
        picture->setFocus();
        for (const auto& [key, value] : { std::pair{ Qt::Key_PageUp, 16 }, std::pair{ Qt::Key_PageUp, 32 },
                                          std::pair{ Qt::Key_PageDown, 16 }, std::pair{ Qt::Key_Right, 17 } }) {
            QTest::keyClick(picture, key);
            QCOMPARE(picture->cursor(), std::optional<int>(value));
        }
        const QImage saved = picture->exported(1);
        QCOMPARE(saved.height(), get("Label_stats")->geometry().bottom() + 1 - picture->y());
    }

    void wholeNumberField_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("tiles");
        for (const velmora::test::WholeNumberCase& c : velmora::test::kWholeNumberCases)
            QTest::newRow(c.name) << QString::fromUtf8(c.text) << velmora::test::tileCount(c.value.value_or(1));
    }
    // The zoom maximum as the window reads its text: the table velmora-batch and the engine
    // share, where a text that is not a whole number counts as 1.
    void wholeNumberField()
    {
        QFETCH(QString, text);
        QFETCH(int, tiles);
        const int side = velmora::test::kTilesSide;
        writeFile(m_folder->file("in.bmp"), makeBmp8(side, side, [](int x, int) { return std::uint8_t(x); }));
        m_form = openWindow();
        QTest::mouseClick(get("RadioButton_CropImg"), Qt::LeftButton);
        get<QLineEdit>("Edit_cropX")->setText("1");
        get<QLineEdit>("Edit_cropY")->setText("1");
        get<QLineEdit>("Edit_zoommax")->setText(text);
        select({ 0 });
        BoxLog boxes(*m_form);
        QTest::mouseClick(get("Button_OK"), Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList({ kRunOver }));
        QCOMPARE(QDir(m_folder->path()).entryList({ "_output0_Z-*" }, QDir::Files).size(), tiles);
    }

    // The pyramid's choices reach the run from the window: the viewer writes its page, the index
    // and the descriptor; run again keeping existing outputs it rewrites none and says how many
    // it kept; asked to stop at existing outputs it writes nothing and says so.
    void pyramidFilesAndExistingOutputs()
    {
        writeFile(m_folder->file("in.bmp"), makeBmp8(40, 30, [](int x, int r) { return std::uint8_t(x * r); }));
        m_form = openWindow();
        QTest::mouseClick(get("RadioButton_CropImg"), Qt::LeftButton);
        get<QLineEdit>("Edit_cropX")->setText("10");
        get<QLineEdit>("Edit_cropY")->setText("10");
        get<QLineEdit>("Edit_zoommin")->setText("2");
        get<QCheckBox>("CheckBox_viewer")->setChecked(true);
        select({ 0 });
        const auto run = [&] {
            BoxLog boxes(*m_form);
            QTest::mouseClick(get("Button_OK"), Qt::LeftButton);
            return boxes.boxes;
        };
        QCOMPARE(run().size(), std::size_t(1));
        for (const char* name : { "_output0_tiles.tsv", "_output0_pyramid.json", "_output0_viewer.html",
                                  "velmora-viewer.js", "_output0_Z-2_X-0_Y-0.bmp" })
            QVERIFY2(exists(name), name);
        QVERIFY(!exists("_output0_Z-1_X-0_Y-0.bmp"));
        const QStringList written = QDir(m_folder->path()).entryList(QDir::Files);

        auto* existing = get<QComboBox>("ComboBox_existing");
        existing->setCurrentIndex(1);
        const QDateTime before = QFileInfo(QString::fromStdString(m_folder->file("_output0_tiles.tsv"))).lastModified();
        std::vector<Box> boxes = run();
        QCOMPARE(boxes.size(), std::size_t(1));
        QCOMPARE(boxes[0].text, QString::fromUtf8(msg::text(MessageId::RunOver)));
        QCOMPARE(boxes[0].detail, QString("書き込み 0 件、スキップ 12 件、失敗 0 件")); // 6 + 2 tiles and 4 files
        QCOMPARE(QFileInfo(QString::fromStdString(m_folder->file("_output0_tiles.tsv"))).lastModified(), before);

        existing->setCurrentIndex(2);
        get<QLineEdit>("Edit_zoommin")->setText("1");
        boxes = run();
        QCOMPARE(boxes.size(), std::size_t(1));
        QCOMPARE(boxes[0].text, QString::fromUtf8(msg::text(MessageId::OutputsExist)));
        QCOMPARE(QDir(m_folder->path()).entryList(QDir::Files), written); // not even level 1
    }

    // Browsed elsewhere with Edit_Dir cleared: outputs land in the browsed folder, while the
    // template still comes from the start folder.
    void emptyDirWritesToBrowsedFolder()
    {
        QVERIFY(QDir(m_folder->path()).mkdir("sub"));
        writeFile(m_folder->file("sub/in.bmp"), grayInput(8, 77));
        openOn({});
        QVERIFY(get<FolderList>("DirectoryListBox")->setDirectory(m_folder->path() + "/sub"));
        get<QLineEdit>("Edit_Dir")->clear();
        select({ 0 });
        BoxLog boxes(*m_form);
        QTest::mouseClick(get("Button_OK"), Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList({ kRunOver }));
        QCOMPARE(firstPixel("sub/_output0.bmp"), 77);
    }

    // The template is read from a start folder whose path passes 1024 bytes.
    void longStartFolder()
    {
        QString path = m_folder->path();
        for (int i = 0; i < 5; ++i) {
            path += '/' + QString(220, QChar(u'a' + i));
            QVERIFY(QDir().mkdir(path));
        }
        const std::string dir = QFile::encodeName(path).toStdString();
        writeFile(dir + "/BmpHeadBase.dat", makeTemplate());
        writeFile(dir + "/in.bmp", grayInput(8, 55));
        QVERIFY(QDir::setCurrent(path));
        m_form = openWindow();
        select({ 0 });
        BoxLog boxes(*m_form);
        QTest::mouseClick(get("Button_OK"), Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList({ kRunOver }));
        QCOMPARE(readFile(dir + "/_output0.bmp").at(1078), 55);
    }
};

QTEST_MAIN(RunTest)
#include "run_test.moc"
