// The main window as it opens, its modes, its fields and the file-list commands.

#include "engine/run_request.h"
#include "ui/file_list.h"
#include "ui/filter_selector.h"
#include "ui/folder_list.h"
#include "ui/graph_picture.h"
#include "ui_test_support.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QGroupBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>

#include <set>

using namespace velmora;
using namespace velmora::uitest;

namespace {

// The Base colour a switched-off field must have. modeSwitch() compares it with the Disabled group
// of each field's palette.
const QColor kSilver(192, 192, 192);
// The edits whose enabled state follows the chosen mode. Edit_Dir is left out on purpose: it takes
// input in every mode, and modeSwitch() checks it among the controls that stay enabled.
const QStringList kOptionEdits = { "Edit_basename", "Edit_scalling", "Edit_minimizescale", "Edit_cropX",
                                   "Edit_cropY",    "Edit_zoommax",  "Edit_zoommin" };

// Creates the file, or cuts an existing one to the given bytes. One byte is enough where a test
// only needs the name in a list. QVERIFY in a helper returns from the helper alone: a failed open
// is recorded as a test failure, but the caller runs on to its next line.
void touch(const QString& path, const QByteArray& bytes = "x")
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

// Records what the desktop is asked to open.
class OpenedUrls : public QObject
{
    Q_OBJECT
public:
    // In the order of arrival, so a test can check both that nothing came and that exactly one
    // address did.
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls its handler by the slot's name with a QUrl argument, so the name and
    // the signature must match the string "open" given in fileOpen().
    void open(const QUrl& url) { urls << url; }
};

// Qt Test runs every private slot here as a test, except init(), cleanup() and the ones ending in
// _data, which fill the table for the test of the same name. init() builds a new folder and window
// before each test and each table row, so a test may change the mode, selection, files or current
// folder without preparing the next one's state. Helpers such as choose() must stay outside the
// slots section, or they would be taken for tests.
class MainWindowTest : public QObject, protected WindowFixture
{
    Q_OBJECT

private:
    // Picks a mode with a real mouse click on its radio button, so that whatever the window ties
    // to the click runs as it does for a user. The argument is the button's object name.
    void choose(const QString& modeButton)
    {
        QTest::mouseClick(get<QRadioButton>(modeButton.toLatin1().constData()), Qt::LeftButton);
    }

private slots:
    // The files cover what the list must sort out: upper and lower case extensions, a hidden file,
    // another type and, below, a folder whose name ends in .bmp. They are made before
    // openWindow(), because startUpState() expects them listed without a reread. A failed QVERIFY
    // here makes Qt Test skip the test itself.
    void init()
    {
        m_folder = std::make_unique<StartFolder>();
        const QDir dir(m_folder->path());
        for (const char* name : { "b.bmp", "a.bmp", "C.BMP", ".hidden.bmp", "notes.txt" })
            touch(dir.filePath(QString::fromLatin1(name)));
        // "sub" sorts after "folder.bmp", which makes it the last entry of the folder list.
        // startUpState() and folderList() find it by that position, so a new folder here that
        // sorts later would break them. It must also exist before the next line puts a file in it.
        QVERIFY(dir.mkdir("sub") && dir.mkdir(".cache") && dir.mkdir("folder.bmp"));
        touch(dir.filePath("sub/x.bmp"));
        m_form = openWindow();
    }
    // Qt Test calls this after a failed test too, so a test may return early from a QVERIFY
    // without closing the window itself.
    void cleanup() { closeAll(); }

    // Looks at the window just as init() opened it, with no click or key before. Other tests rely
    // on these defaults, for example mode toGray and the cursor on entry 0.
    void startUpState()
    {
        QCOMPARE(m_form->windowTitle(), QString("Velmora"));
        QCOMPARE(m_form->metaObject()->className(), "TMainForm");
        QCOMPARE(m_form->objectName(), QString("MainForm"));
        // Where the window opens: tests/ui/placement_test.cpp.
        QCOMPARE(m_form->size(), QSize(656, 236));
        QCOMPARE(m_form->minimumSize(), m_form->maximumSize()); // fixed size
        QVERIFY(m_form->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!m_form->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));

        // Edit_Dir and StartDir hold the start folder; both lists show it.
        const QString start = QDir(m_folder->path()).canonicalPath();
        QCOMPARE(get<QLineEdit>("Edit_Dir")->text(), start);
        QCOMPARE(QString::fromStdString(m_form->workingState().StartDir), start);
        // The current folder is reported with symbolic links resolved, which is why the expected
        // path was made with canonicalPath(). A temporary folder reached through a link would
        // otherwise compare unequal.
        QCOMPARE(QDir::currentPath(), start);
        auto* files = get<FileList>("FileListBox");
        QCOMPARE(files->directory(), start);
        // Case does not count in the order or in the filter: by character code "C.BMP" would come
        // first. The hidden file, notes.txt and the folder "folder.bmp" are left out.
        QCOMPARE(entries(*files), QStringList({ "a.bmp", "b.bmp", "C.BMP" }));
        QCOMPARE(files->SelCount(), 0);
        // Cursor and selection are separate: the list starts with its cursor on entry 0 while no
        // entry is selected. allSelect() and fileOpen() depend on this difference.
        QCOMPARE(files->ItemIndex(), 0);
        QCOMPARE(files->FileName(), std::string()); // the cursor entry is not selected
        auto* folders = get<FolderList>("DirectoryListBox");
        QCOMPARE(folders->directory(), start);
        QCOMPARE(FolderList::entryPath(folders->currentItem()), start);
        QCOMPARE(FolderList::entryPath(folders->item(folders->count() - 1)), start + "/sub");
        QCOMPARE(get<FilterSelector>("FilterComboBox")->currentText(), QString("ビットマップファイル(*.bmp)"));
        QCOMPARE(get<QComboBox>("DriveComboBox")->currentData().toString(), QString("/"));

        // The state of mode toGray: of the option fields only Edit_basename takes input.
        QVERIFY(get<QRadioButton>("RadioButton_toGray")->isChecked());
        for (const QString& name : kOptionEdits)
            QCOMPARE(get<QLineEdit>(name.toLatin1().constData())->isEnabled(), name == "Edit_basename");
        // Disabled but ticked: the box keeps its tick while the mode does not use it, and
        // readFields() below still reports log as true.
        QVERIFY(!get<QCheckBox>("CheckBox_log")->isEnabled());
        QVERIFY(get<QCheckBox>("CheckBox_log")->isChecked());
        QVERIFY(get<QCheckBox>("CheckBox_EndReport")->isChecked());
        QVERIFY(get<QCheckBox>("CheckBox_EndReport")->isEnabled());
        // Asked of the window, not of QApplication: this gives the window's own focus control even
        // while the window is not the active one.
        QCOMPARE(m_form->focusWidget(), get("Button_OK"));

        // The request carries the values of all the modes at once. In mode toGray the factor, the
        // crop size and the zoom limit are still read from their disabled fields.
        const RunRequest s = m_form->readFields();
        QCOMPARE(s.mode, RunMode::toGray);
        QCOMPARE(QString::fromStdString(s.outputDir), start);
        QCOMPARE(s.basename, std::string("_output"));
        QCOMPARE(s.factor, 2);
        QCOMPARE(s.scaling, 1);
        QCOMPARE(s.cropX, 80);
        QCOMPARE(s.cropY, 60);
        QCOMPARE(s.zoomMax, 3);
        QVERIFY(s.log && s.endReport);
        // The graph lies below the window's lower edge: its top is at 248 and the window is 236
        // high. Growing the window brings it into view.
        QVERIFY(get<GraphPicture>("Image_graph")->geometry().top() >= m_form->height()); // hidden
    }

    // One row for each control, with its place in window coordinates. A caption of "" means that
    // the text must be empty. nullptr becomes a null QString, which tells layout() to skip the
    // text; Edit_Dir needs that, as it holds the path of a folder that differs from run to run.
    void layout_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("caption");
        // clang-format off
        const struct { const char* name; int x, y, w, h; const char* caption; } rows[] = {
            { "Label_FI",                    8,   8, 137,  12, "入力ファイル（複数選択可）" },
            { "Label1",                      8, 192,  79,  12, "出力先フォルダ" },
            { "Image_graph",                72, 248, 584, 369, "" },
            { "Label2",                    344,  56,  64,  12, "スケーリング" },
            { "Label3",                    344,  16,  60,  12, "縮小化倍率" },
            { "Label4",                    456, 192, 111,  12, "出力ベースファイル名" },
            { "Label5",                    344, 112,  36,  12, "分割幅" },
            { "Label6",                    344, 136,  45,  12, "分割高さ" },
            { "Label7",                    344, 160,  72,  12, "限界再分割数" },
            { "FileListBox",               168,  24, 161, 137, "" },
            { "DirectoryListBox",           16,  24, 145, 137, "" },
            { "DriveComboBox",              16, 168, 145,  18, "" },
            { "FilterComboBox",            168, 168, 161,  20, "" },
            { "Button_OK",                 560, 208,  89,  25, "実行(&x)" },
            { "Button_allSelect",          216,   8, 113,  17, "カーソル位置まで選択" },
            { "Edit_Dir",                   16, 208, 441,  20, nullptr },
            { "Edit_scalling",             416,  56,  33,  20, "1" },
            { "CheckBox_EndReport",        576, 184,  73,  17, "完了報告" },
            { "Edit_minimizescale",        416,  16,  33,  20, "2" },
            { "RadioGroup1",               464,  32, 185,  89, "実行動作" },
            { "RadioButton_Histgram",      472,  80, 169,  17, "8bitBMP ヒストグラム解析" },
            { "RadioButton_planeminimize", 472,  64, 129,  17, "8bitBMP 単純縮小化" },
            { "CheckBox_log",              344,  80,  65,  17, "ログ出力" },
            { "RadioButton_toGray",        472,  48, 169,  17, "24bitBMP -> グレースケール" },
            { "Button_FileOpen",           464,   8, 185,  17, "選択中のファイルを開く" },
            { "Edit_basename",             464, 208,  89,  20, "_output" },
            { "RadioButton_CropImg",       472,  96, 169,  17, "8bitBMP 画像分割切り出し" },
            { "Edit_cropX",                416, 112,  33,  20, "80" },
            { "Edit_cropY",                416, 136,  33,  20, "60" },
            { "Edit_zoommax",              416, 160,  33,  20, "3" },
        };
        // clang-format on
        for (const auto& r : rows)
            QTest::newRow(r.name) << QString(r.name) << QRect(r.x, r.y, r.w, r.h)
                                  << (r.caption ? QString::fromUtf8(r.caption) : QString());
    }
    void layout()
    {
        QFETCH(QString, name);
        QFETCH(QRect, geometry);
        QFETCH(QString, caption);
        QWidget* w = get(name.toLatin1().constData());
        QCOMPARE(w->parentWidget(), m_form.get()); // every control is the window's own child
        QCOMPARE(w->geometry(), geometry);
        if (!caption.isNull()) {
            // Reading the caption as a named property lets one test cover labels, buttons and
            // edits alike; a group box keeps its caption under "title".
            const char* property = qobject_cast<QGroupBox*>(w) ? "title" : "text";
            // Lists and combo boxes have no "text" property. The invalid value then counts as an
            // empty string, which equals the "" in their rows.
            QCOMPARE(w->property(property).isValid() ? w->property(property).toString() : QString(), caption);
        }
    }

    // Every caption renders in the Japanese fonts the window maps its fonts to: no glyph is
    // missing from the font actually used, so no text shows as empty boxes.
    void fonts()
    {
        // QFont holds what was asked for, QFontInfo what the system found for it. Comparing the
        // family through QFontInfo therefore fails when the IPA fonts are not installed and
        // another font steps in.
        const QFont window = m_form->font();
        QCOMPARE(window.pixelSize(), 12);
        QCOMPARE(QFontInfo(window).family(), QString("IPAPGothic"));
        const QFont execute = get("Button_OK")->font();
        QCOMPARE(execute.pixelSize(), 15);
        QVERIFY(execute.italic() && execute.bold());
        QCOMPARE(QFontInfo(execute).family(), QString("IPAGothic"));
        QCOMPARE(get("Button_allSelect")->font().pixelSize(), 11);

        // Collected from the live widgets, so a caption added to the window later is checked
        // without a change here.
        QStringList texts;
        for (QWidget* w : m_form->findChildren<QWidget*>()) {
            // The ampersand marks the shortcut letter and is not drawn, so it is taken out:
            // "実行(&x)" is checked as "実行(x)". text() returns a copy, so the button keeps its own
            // caption.
            if (auto* b = qobject_cast<QAbstractButton*>(w))
                texts << b->text().remove(u'&');
            else if (auto* l = qobject_cast<QLabel*>(w))
                texts << l->text();
            else if (auto* g = qobject_cast<QGroupBox*>(w))
                texts << g->title();
        }
        // The entries of a combo box belong to its model and not to a child widget, so the loop
        // above does not meet them.
        auto* filter = get<QComboBox>("FilterComboBox");
        for (int i = 0; i < filter->count(); ++i)
            texts << filter->itemText(i);
        for (const QString& text : texts)
            for (const QChar c : text)
                QVERIFY2(QFontMetrics(m_form->font()).inFont(c), qPrintable(text));
        // The Execute button has its own larger font from another family, so its caption is
        // checked again against that font.
        for (const QChar c : QString("実行(x)"))
            QVERIFY(QFontMetrics(execute).inFont(c));
    }

    // Each row clicks its buttons in turn and gives the state that must follow: the enabled option
    // fields, whether the log box is enabled, and the window's height. Only Histgram makes the
    // window taller. At 656 the graph fits, as it ends at 248 + 369 = 617. That this number equals
    // the window's width is no link between the two.
    void modeSwitch_data()
    {
        QTest::addColumn<QStringList>("clicks");
        QTest::addColumn<QStringList>("enabled");
        QTest::addColumn<bool>("logEnabled");
        QTest::addColumn<int>("height");
        // clang-format off
        QTest::newRow("Start")             << QStringList()                                   << QStringList{ "Edit_basename" } << false << 236;
        QTest::newRow("ToGrayAgain")       << QStringList{ "RadioButton_toGray" }             << QStringList{ "Edit_basename" } << false << 236;
        QTest::newRow("Planeminimize")     << QStringList{ "RadioButton_planeminimize" }      << QStringList{ "Edit_basename", "Edit_minimizescale" } << false << 236;
        QTest::newRow("Histgram")          << QStringList{ "RadioButton_Histgram" }           << QStringList{ "Edit_scalling" } << true << 656;
        // A second click on the chosen mode must change nothing. The height stays 656, so the
        // switch has to set the height and not add to it.
        QTest::newRow("HistgramTwice")     << QStringList{ "RadioButton_Histgram", "RadioButton_Histgram" } << QStringList{ "Edit_scalling" } << true << 656;
        QTest::newRow("CropImg")           << QStringList{ "RadioButton_CropImg" }            << QStringList{ "Edit_basename", "Edit_cropX", "Edit_cropY", "Edit_zoommax", "Edit_zoommin" } << false << 236;
        // Leaving Histgram must undo what it did: the height returns to 236 and the log box is
        // disabled again.
        QTest::newRow("HistgramToCropImg") << QStringList{ "RadioButton_Histgram", "RadioButton_CropImg" } << QStringList{ "Edit_basename", "Edit_cropX", "Edit_cropY", "Edit_zoommax", "Edit_zoommin" } << false << 236;
        QTest::newRow("PlaneminimizeToGray") << QStringList{ "RadioButton_planeminimize", "RadioButton_toGray" } << QStringList{ "Edit_basename" } << false << 236;
        QTest::newRow("CropImgToHistgram") << QStringList{ "RadioButton_CropImg", "RadioButton_Histgram" } << QStringList{ "Edit_scalling" } << true << 656;
        // clang-format on
    }
    // Goes through all the option fields and not only the enabled ones, so a field left on by an
    // earlier mode is caught as well.
    void modeSwitch()
    {
        QFETCH(QStringList, clicks);
        QFETCH(QStringList, enabled);
        QFETCH(bool, logEnabled);
        QFETCH(int, height);
        for (const QString& button : clicks)
            choose(button);

        // An enabled field must show the application's normal field colour. This is what catches a
        // field that was silver while disabled and did not change back.
        const QColor window = QGuiApplication::palette().color(QPalette::Active, QPalette::Base);
        for (const QString& name : kOptionEdits) {
            auto* edit = get<QLineEdit>(name.toLatin1().constData());
            const bool on = enabled.contains(name);
            QVERIFY2(edit->isEnabled() == on, qPrintable(name));
            if (on) {
                QCOMPARE(edit->palette().color(QPalette::Active, QPalette::Base), window);
            } else {
                QCOMPARE(edit->palette().color(QPalette::Disabled, QPalette::Base), kSilver);
            }
        }
        QCOMPARE(get<QCheckBox>("CheckBox_log")->isEnabled(), logEnabled);
        QCOMPARE(m_form->size(), QSize(656, height));
        QCOMPARE(m_form->minimumSize(), m_form->maximumSize());
        const QRect graph = get("Image_graph")->geometry();
        QCOMPARE(m_form->rect().contains(graph), height == 656); // whole, or not at all
        // The line above would also accept a graph that is cut by the window's edge in the low
        // window. With its top at 236 or below, no part of it can show there.
        QVERIFY(graph.top() >= 236);

        // Mode selection leaves the others alone.
        for (const char* name :
             { "Edit_Dir", "CheckBox_EndReport", "Button_OK", "Button_allSelect", "Button_FileOpen", "FileListBox",
               "DirectoryListBox", "DriveComboBox", "FilterComboBox", "RadioButton_toGray", "RadioButton_Histgram" })
            QVERIFY2(get(name)->isEnabled(), name);
        // Adds up the ticks of the four operations. The sum must be 1, which rules out both two
        // chosen modes and none.
        int on = 0;
        for (const char* name :
             { "RadioButton_toGray", "RadioButton_planeminimize", "RadioButton_Histgram", "RadioButton_CropImg" })
            on += get<QRadioButton>(name)->isChecked();
        QCOMPARE(on, 1);
        // The "Start" row has no clicks, and last() must not be called on an empty list.
        if (!clicks.isEmpty()) {
            QVERIFY(get<QRadioButton>(clicks.last().toLatin1().constData())->isChecked());
        }
    }

    // The pyramid's choices are the tile pyramid's; the choice for existing outputs is every
    // mode's; the viewer brings the index with it; a new window starts from the defaults, as
    // nothing is stored between starts.
    void pyramidChoices()
    {
        // Covers the link between the two boxes in both directions: ticking the viewer ticks the
        // index, and unticking the index unticks the viewer. A viewer without an index must not be
        // reachable.
        auto* index = get<QCheckBox>("CheckBox_index");
        auto* viewer = get<QCheckBox>("CheckBox_viewer");
        auto* zoomMin = get<QLineEdit>("Edit_zoommin");
        auto* existing = get<QComboBox>("ComboBox_existing");
        QVERIFY(!index->isEnabled() && !viewer->isEnabled() && !zoomMin->isEnabled() && existing->isEnabled());
        RunRequest s = m_form->readFields();
        QVERIFY(!s.index && !s.viewer && s.existing == ExistingOutputs::Replace);
        QCOMPARE(s.zoomMin, 1);

        choose("RadioButton_CropImg");
        QVERIFY(index->isEnabled() && viewer->isEnabled() && zoomMin->isEnabled());
        // A check box reacts only on its indicator and its text. In a wide box the centre, where
        // mouseClick() aims by default, can lie past the text, so the click goes 4 pixels from the
        // left edge, onto the indicator.
        QTest::mouseClick(viewer, Qt::LeftButton, {}, QPoint(4, viewer->height() / 2));
        QVERIFY(viewer->isChecked() && index->isChecked());
        zoomMin->setText("2");
        // The position in the list decides the meaning: entry 1 is read as Skip and, further down,
        // entry 2 as Fail. Reordering the entries changes what readFields() returns.
        existing->setCurrentIndex(1);
        s = m_form->readFields();
        QVERIFY(s.index && s.viewer && s.existing == ExistingOutputs::Skip);
        QCOMPARE(s.zoomMin, 2);
        QTest::mouseClick(index, Qt::LeftButton, {}, QPoint(4, index->height() / 2));
        QVERIFY(!index->isChecked() && !viewer->isChecked());
        existing->setCurrentIndex(2);
        QVERIFY(m_form->readFields().existing == ExistingOutputs::Fail);

        choose("RadioButton_Histgram");
        QVERIFY(!index->isEnabled() && !zoomMin->isEnabled() && existing->isEnabled());

        // Opened while the first window still holds zoomMin 2 and the choice Fail. Defaults in the
        // new one show that the windows share no such state and that none was saved.
        TMainForm fresh;
        s = fresh.readFields();
        QVERIFY(!s.index && !s.viewer && s.existing == ExistingOutputs::Replace);
        QCOMPARE(s.zoomMin, 1);
    }

    // Sets values in one mode, moves through the others and comes back. Switching may enable or
    // disable a field but must not write to it.
    void modeSwitchKeepsValues()
    {
        choose("RadioButton_CropImg");
        auto* cropX = get<QLineEdit>("Edit_cropX");
        // Selects the old "80" so that the first key replaces it. Without this the keys would be
        // added to the old text.
        cropX->selectAll();
        QTest::keyClicks(cropX, "120");
        choose("RadioButton_Histgram");
        // Done in this mode because the box is enabled only in Histgram; in another one the click
        // would have no effect.
        QTest::mouseClick(get<QCheckBox>("CheckBox_log"), Qt::LeftButton);
        choose("RadioButton_toGray");
        QVERIFY(!get<QCheckBox>("CheckBox_log")->isChecked()); // disabled, still unticked
        choose("RadioButton_CropImg");
        QCOMPARE(cropX->text(), QString("120"));
        QCOMPARE(m_form->readFields().cropX, 120);
        QCOMPARE(m_form->readFields().mode, RunMode::CropImg);
        QVERIFY(!m_form->readFields().log);
    }

    // "typed" goes in key by key and "kept" is what the field must hold after it. Two fields stop
    // at three characters, so "12345" leaves "123"; the others must take the whole text, up to 300
    // characters in Edit_Dir.
    void maxLength_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        // clang-format off
        QTest::newRow("ScallingTakesThree")      << "RadioButton_Histgram"      << "Edit_scalling"      << "12345"        << "123";
        QTest::newRow("MinimizescaleTakesThree") << "RadioButton_planeminimize" << "Edit_minimizescale" << "98765"        << "987";
        QTest::newRow("CropXTakesAny")           << "RadioButton_CropImg"       << "Edit_cropX"         << "12345"        << "12345";
        QTest::newRow("ZoommaxTakesAny")         << "RadioButton_CropImg"       << "Edit_zoommax"       << "4444"         << "4444";
        QTest::newRow("BasenameTakesAny")        << "RadioButton_toGray"        << "Edit_basename"      << "_a_long_name" << "_a_long_name";
        QTest::newRow("DirTakesAny")             << "RadioButton_toGray"        << "Edit_Dir"           << QString(300, u'd') << QString(300, u'd');
        // clang-format on
    }
    void maxLength()
    {
        QFETCH(QString, mode);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        // The mode comes first, because a disabled field takes no keys.
        choose(mode);
        auto* edit = get<QLineEdit>(field.toLatin1().constData());
        // Emptied before typing, since characters already there count towards the limit. With its
        // "1" left in, Edit_scalling would have room for only two more.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, typed);
        QCOMPARE(edit->text(), kept);
    }

    // Tab visits every control in reading order: the folder list, the file list and their
    // selectors, the operations, the fields, Execute; what is disabled is passed over.
    void tabOrder()
    {
        // clang-format off
        const QStringList order = { "DirectoryListBox", "FileListBox", "DriveComboBox", "FilterComboBox",
                                    "Button_allSelect", "Button_menu", "Button_FileOpen", "RadioButton_toGray",
                                    "RadioButton_planeminimize", "RadioButton_Histgram", "RadioButton_CropImg",
                                    "Edit_minimizescale", "Edit_scalling", "CheckBox_log", "Edit_cropX", "Edit_cropY",
                                    "Edit_zoommax", "CheckBox_index", "CheckBox_viewer", "Edit_zoommin",
                                    "ComboBox_existing", "CheckBox_keepGoing", "Edit_Dir", "Edit_basename",
                                    "CheckBox_EndReport",
                                    "Button_OK" };
        // clang-format on
        QStringList chain;
        // nextInFocusChain() runs in a ring over all the window's widgets, including inner parts
        // of the controls. Names not in the expected list are passed over, and a name is taken
        // once. The loop tests at its end because it starts on the very widget that stops it.
        QWidget* w = get("DirectoryListBox");
        do {
            if (order.contains(w->objectName()) && !chain.contains(w->objectName()))
                chain << w->objectName();
            w = w->nextInFocusChain();
        } while (w != get("DirectoryListBox"));
        QCOMPARE(chain, order);
        // The chain also holds widgets that Tab does not stop at, so being in the right place is
        // not enough; each control must accept focus by Tab as well.
        for (const QString& name : order)
            QVERIFY2(get(name.toLatin1().constData())->focusPolicy() & Qt::TabFocus, qPrintable(name));

        // The keyboard's walk in the mode that enables the most fields, round to the start. The
        // operations are one stop: Tab enters them at the chosen one, the arrows move.
        choose("RadioButton_CropImg");
        // QApplication::focusWidget() is null while no window of the application is active, and
        // the loop below uses the result without a test. The wait makes sure the window is active
        // first.
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        get("DirectoryListBox")->setFocus();
        QStringList visited;
        // The first pass has to run although the focus is already on the end point, hence the test
        // for i == 0. The bound of 80 ends the walk if Tab never comes back; the check after the
        // loop then fails in place of a hang.
        for (int i = 0; i < 80 && (i == 0 || QApplication::focusWidget() != get("DirectoryListBox")); ++i) {
            const QWidget* f = QApplication::focusWidget();
            const auto* radio = qobject_cast<const QRadioButton*>(f);
            if (order.contains(f->objectName()) && (radio == nullptr || radio->isChecked()))
                visited << f->objectName();
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        QCOMPARE(QApplication::focusWidget(), get("DirectoryListBox"));
        QStringList expected;
        // Built from the same list, less what Tab should pass over in CropImg: the disabled fields
        // and the three operations not chosen. After RadioButton_CropImg the next stop is
        // therefore Edit_cropX.
        for (const QString& name : order) {
            QWidget* c = get(name.toLatin1().constData());
            const auto* radio = qobject_cast<QRadioButton*>(c);
            if (c->isEnabled() && (radio == nullptr || radio->isChecked()))
                expected << name;
        }
        QCOMPARE(visited, expected);
    }

    // The window's commands are on a button too, the same actions with their keys.
    void commandsOnAButton()
    {
        auto* button = get<QToolButton>("Button_menu");
        QStringList names;
        for (const QAction* action : button->actions())
            names << action->objectName();
        QCOMPARE(names, QStringList({ "Action_savePreset", "Action_copyCommandLine", "Action_loadPreset" }));
        // Compares the action objects themselves, in order. Sharing them means that a shortcut or
        // text changed in one place holds in both.
        QCOMPARE(button->actions(), m_form->actions());
        QVERIFY(m_form->rect().contains(button->geometry()));
        for (const char* other : { "Label_FI", "Button_allSelect", "FileListBox" })
            QVERIFY2(!button->geometry().intersects(get(other)->geometry()), other);
    }

    // Every control says what it is to a screen reader and, field or button, what it does in
    // its tooltip.
    void namesAndTooltips()
    {
        for (QWidget* w : m_form->findChildren<QWidget*>()) {
            const QWidget* parent = w->parentWidget();
            // findChildren() also returns the inner parts of lists and combo boxes, which have no
            // name of their own to give. Only controls placed directly in the window or in
            // Panel_pyramid are looked at.
            if (!(w->focusPolicy() & Qt::TabFocus) || w->isHidden()
                || (parent != m_form.get() && parent != get("Panel_pyramid")))
                continue;
            const QString name = w->objectName();
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
            QVERIFY2(a != nullptr && !a->text(QAccessible::Name).isEmpty(), qPrintable(name));
            if (name != QLatin1String("Image_graph") && name != QLatin1String("Label_stats"))
                QVERIFY2(!w->toolTip().isEmpty(), qPrintable(name));
        }
        // The field has no caption itself; its spoken name is the text of Label5, which stands
        // beside it.
        QCOMPARE(QAccessible::queryAccessibleInterface(get("Edit_cropX"))->text(QAccessible::Name), QString("分割幅"));
        QCOMPARE(get("DriveComboBox")->accessibleName(), QString("ドライブ"));
    }

    // A name longer than the list is wide shows its start and its end, the middle elided, and
    // the whole path in its tooltip; the list never scrolls sideways.
    void longNamesShowWhole()
    {
        const QString longName = QString("a-picture-with-a-name-far-longer-than-the-list-is-wide-%1.bmp").arg(7);
        touch(QDir(m_folder->path()).filePath(longName));
        auto* list = get<FileList>("FileListBox");
        // The file was made after the window had listed the folder, so the list has to read it
        // again.
        list->reread();
        // The exact match finds the full name, because the eliding happens when the entry is drawn
        // and the entry's text stays whole.
        const QList<QListWidgetItem*> found = list->findItems(longName, Qt::MatchExactly);
        QCOMPARE(found.size(), 1);
        QVERIFY(list->visualItemRect(found[0]).width() <= list->viewport()->width());
        QCOMPARE(list->horizontalScrollBar()->maximum(), 0);
        const QPoint at = list->visualItemRect(found[0]).center();
        // Sends the event that resting the mouse would cause, so the test need not wait for the
        // tooltip's delay. The position is given twice, in the viewport's coordinates to find the
        // entry and in the screen's to place the tip.
        QHelpEvent help(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &help);
        QCOMPARE(QToolTip::text(), FileList::fullPath(list->directory(), longName));
    }

    // In mode Histgram Tab reaches the graph, whose cursor the keys then move, and its
    // statistics, whose text the keyboard can select; with the graph hidden neither is reached.
    void tabReachesTheGraph()
    {
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        // Starts at Execute and notes the focused widget before each Tab. Forty steps are more
        // than there are stops, so the walk goes round and names repeat; that does no harm, as the
        // callers only ask whether a name occurs.
        const auto reached = [this] {
            QStringList visited;
            get("Button_OK")->setFocus();
            for (int i = 0; i < 40; ++i) {
                visited << QApplication::focusWidget()->objectName();
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            }
            return visited;
        };
        QVERIFY(!reached().contains("Image_graph"));
        choose("RadioButton_Histgram");
        const QStringList visited = reached();
        QVERIFY(visited.contains("Image_graph"));
        QVERIFY(visited.contains("Label_stats"));
    }

    // On a closed combo box the arrow keys change the choice at once, and the file list must
    // follow without a further step. Under *.* notes.txt joins the list, but the hidden file and
    // the folders still stay out.
    void filterSelector()
    {
        auto* filter = get<QComboBox>("FilterComboBox");
        auto* files = get<FileList>("FileListBox");
        QCOMPARE(filter->count(), 3);
        QCOMPARE(filter->itemText(1), QString("全てのファイル(*.*)"));
        QCOMPARE(filter->itemText(2), QString("画像ファイル(*.bmp;*.png;*.tif;*.tiff)"));
        QTest::keyClick(filter, Qt::Key_Down);
        QCOMPARE(entries(*files), QStringList({ "a.bmp", "b.bmp", "C.BMP", "notes.txt" }));
        QTest::keyClick(filter, Qt::Key_Up);
        QCOMPARE(entries(*files), QStringList({ "a.bmp", "b.bmp", "C.BMP" }));
    }

    // Browsing moves the lists and the current folder; StartDir and Edit_Dir stay.
    void folderList()
    {
        auto* folders = get<FolderList>("DirectoryListBox");
        auto* files = get<FileList>("FileListBox");
        const QString start = QDir(m_folder->path()).canonicalPath();
        QListWidgetItem* sub = folders->item(folders->count() - 1);
        QVERIFY(sub->text().endsWith("sub"));
        // Two spaces for each level below the root. For a start folder /a/b, with two slashes,
        // "sub" is on level 3 and gets 2 * (2 + 1) = 6 spaces.
        QVERIFY(sub->text().startsWith(QString(2 * (start.count(u'/') + 1), u' '))); // indented
        // A double-click is a click and then the double-click event, as a user's reaches the list.
        const QPoint at = folders->visualItemRect(sub).center();
        QTest::mouseClick(folders->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(folders->directory(), start); // one click only moves the cursor
        QTest::mouseDClick(folders->viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(folders->directory(), start + "/sub");
        QCOMPARE(files->directory(), start + "/sub");
        QCOMPARE(QDir::currentPath(), start + "/sub");
        QCOMPARE(entries(*files), QStringList({ "x.bmp" }));
        QCOMPARE(files->ItemIndex(), 0);
        QCOMPARE(get<QLineEdit>("Edit_Dir")->text(), start);
        QCOMPARE(QString::fromStdString(m_form->workingState().StartDir), start);

        // Enter on the parent's entry goes back up.
        folders->setCurrentRow(folders->count() - 2);
        // "sub" has no folders of its own, so it is still the last entry and its parent is the one
        // before it. This checks that the row chosen by count is really the parent.
        QCOMPARE(FolderList::entryPath(folders->currentItem()), start);
        QTest::keyClick(folders, Qt::Key_Return);
        QCOMPARE(files->directory(), start);
        QCOMPARE(QDir::currentPath(), start);
    }

    // The number of selected files shows in the window's title, whatever selects them.
    void selectedCountInTitle()
    {
        // The steps build on one another: row 0 alone gives 1, Shift up to row 2 gives 3, and Ctrl
        // on row 1 takes that one out and leaves 2. The title is awaited with QTRY_COMPARE, so the
        // test also holds if it is updated only on a later pass of the event loop.
        auto* files = get<FileList>("FileListBox");
        const auto click = [&](int row, Qt::KeyboardModifiers keys = {}) {
            QTest::mouseClick(files->viewport(), Qt::LeftButton, keys,
                              files->visualItemRect(files->item(row)).center());
        };
        click(0);
        QTRY_COMPARE(m_form->windowTitle(), QString("Velmora – 1 selected"));
        click(2, Qt::ShiftModifier);
        QTRY_COMPARE(m_form->windowTitle(), QString("Velmora – 3 selected"));
        click(1, Qt::ControlModifier);
        QTRY_COMPARE(m_form->windowTitle(), QString("Velmora – 2 selected"));
        files->clearSelection();
        QTRY_COMPARE(m_form->windowTitle(), QString("Velmora"));
        // The Ctrl click left the cursor on row 1. The button selects the entries before the
        // cursor and leaves the cursor's own as it is, so only row 0 is selected.
        QTest::mouseClick(get("Button_allSelect"), Qt::LeftButton); // up to the cursor, entry 1
        QTRY_COMPARE(m_form->windowTitle(), QString("Velmora – 1 selected"));
        files->selectAll();
        QTRY_COMPARE(m_form->windowTitle(), QString("Velmora – 3 selected"));
        // Another folder is listed with nothing selected.
        QVERIFY(get<FolderList>("DirectoryListBox")->setDirectory(m_folder->path() + "/sub"));
        QTRY_COMPARE(m_form->windowTitle(), QString("Velmora"));
    }

    // 0 stands for no change, so that row tests the font the window itself gives the list.
    void rowsFitTheFont_data()
    {
        QTest::addColumn<int>("pixels");
        QTest::newRow("WindowFont") << 0;
        QTest::newRow("Pixels16") << 16;
        QTest::newRow("Pixels24") << 24;
    }
    // Underscores and descenders are drawn whole inside their rows: every row of ink the glyph
    // has on its own shows in the list, at the window's font (1x) and at larger ones.
    void rowsFitTheFont()
    {
        QFETCH(int, pixels);
        const QDir dir(m_folder->path());
        for (const char* name : { "_output0.bmp", "photo_0001.bmp" })
            touch(dir.filePath(QString::fromLatin1(name)));
        auto* files = get<FileList>("FileListBox");
        if (pixels > 0) {
            QFont bigger = files->font();
            bigger.setPixelSize(pixels);
            files->setFont(bigger);
        }
        // The mask takes several patterns, separated by semicolons. Here it cuts the list down to
        // three files, which keeps the probed rows in view even with the largest font.
        files->setMask("_*;photo*;b.bmp");
        files->setItemIndex(files->count() - 1); // no focus frame on the rows looked at
        QApplication::processEvents();
        // A name longer than the list is wide is elided in the middle: the probes need theirs whole.
        files->resize(files->width() + QFontMetrics(files->font()).horizontalAdvance(QStringLiteral("photo_0001.bmp")),
                      files->height());
        // The row rectangles must be worked out again for the new width and font before the
        // picture is taken, or the probes would look in the wrong places.
        files->doItemsLayout();
        files->scrollToTop();
        QApplication::processEvents();
        // At a ratio of 1 a pixel of the grabbed picture is one unit of the widget's coordinates.
        // The row rectangles are used on the picture without scaling, so another ratio would make
        // the counts wrong.
        QCOMPARE(files->devicePixelRatio(), 1.0);
        const QImage shot = files->viewport()->grab().toImage();
        const QFontMetrics metrics(files->font());
        // The gap between a row's left edge and the start of its text, used below to find the
        // column where a glyph begins.
        const int margin = files->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, files) + 1;

        // Rows of dark ink in columns [left, right) of `image`, within rows [top, bottom).
        const auto inkRows = [](const QImage& image, int left, int right, int top, int bottom) {
            // Counts pixel rows and not pixels. A glyph cut off at the top or bottom loses whole
            // rows, so the count shows it directly. Grey values of 128 and above, such as the
            // faint edges of smoothed text, are not counted as ink.
            int rows = 0;
            for (int y = std::max(top, 0); y < std::min(bottom, image.height()); ++y)
                for (int x = std::max(left, 0); x < std::min(right, image.width()); ++x)
                    if (qGray(image.pixel(x, y)) < 128) {
                        ++rows;
                        // One dark pixel is enough for the row; without the break a wide stroke
                        // would be counted many times.
                        break;
                    }
            return rows;
        };
        // The glyph drawn alone, black on white: its rows of ink.
        const auto alone = [&](QChar glyph) {
            // Large enough that nothing is cut off. With a font height of 12 the picture is 48 by
            // 48 and the text starts at column 12 on a baseline at 24, which leaves two font
            // heights above it and two below.
            QImage image(4 * metrics.height(), 4 * metrics.height(), QImage::Format_ARGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.setFont(files->font());
            painter.setPen(Qt::black);
            painter.drawText(metrics.height(), 2 * metrics.height(), QString(glyph));
            painter.end();
            return inkRows(image, 0, image.width(), 0, image.height());
        };
        // clang-format off
        const struct { const char* name; QString before; QChar glyph; } probes[] = {
            { "_output0.bmp",   "",      u'_' },
            { "photo_0001.bmp", "",      u'p' },
            { "photo_0001.bmp", "photo", u'_' },
        };
        // clang-format on
        for (const auto& p : probes) {
            const QList<QListWidgetItem*> found = files->findItems(p.name, Qt::MatchExactly);
            QVERIFY(found.size() == 1);
            const QRect row = files->visualItemRect(found.first());
            QVERIFY2(row.height() >= metrics.height(), p.name);
            QVERIFY2(row.top() >= 0 && row.bottom() < files->viewport()->height(), p.name); // in view
            // Finds the glyph's columns by measuring the text in front of it: for the underscore
            // in "photo_0001.bmp" that is the width of "photo". Keeping to these columns stops the
            // ink of neighbouring letters from hiding a missing row.
            const int left = row.left() + margin + metrics.horizontalAdvance(p.before);
            const int right = left + metrics.horizontalAdvance(p.glyph);
            const int want = alone(p.glyph);
            // If the glyph drew nothing on its own, 0 rows would be wanted, and an empty spot in
            // the list would pass.
            QVERIFY(want > 0);
            // inkRows() stops before its last bound, while QRect::bottom() is the last row inside.
            // A row of height 14 from 0 has bottom 13, so 14 is passed; without the + 1 the lowest
            // line, where an underscore may lie, would be left out.
            QVERIFY2(inkRows(shot, left, right, row.top(), row.bottom() + 1) == want,
                     qPrintable(QString("%1: %2 of %3 rows of '%4'")
                                    .arg(p.name)
                                    .arg(inkRows(shot, left, right, row.top(), row.bottom() + 1))
                                    .arg(want)
                                    .arg(p.glyph)));
        }
    }

    // The button selects the entries before the cursor. The cursor's own entry and those after it
    // keep their state: with the cursor on an unselected 5 and 8 selected, the result is 0 to 4
    // and 8. An empty list has the cursor at -1 and must stay as it is.
    void allSelect_data()
    {
        QTest::addColumn<int>("entryCount");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QList<int>>("before");
        QTest::addColumn<QList<int>>("after");
        QTest::addColumn<int>("presses");
        // clang-format off
        QTest::newRow("CursorOnFirst")          << 10 << 0  << QList<int>{ 3 } << QList<int>{ 3 }                   << 1;
        QTest::newRow("EmptyList")              << 0  << -1 << QList<int>{}    << QList<int>{}                      << 1;
        QTest::newRow("CursorOnSelectedFive")   << 10 << 5  << QList<int>{ 5 } << QList<int>{ 0, 1, 2, 3, 4, 5 }    << 1;
        QTest::newRow("CursorOnUnselectedFive") << 10 << 5  << QList<int>{ 8 } << QList<int>{ 0, 1, 2, 3, 4, 8 }    << 1;
        // Pressing again must select the same entries and not turn them off.
        QTest::newRow("TwiceIsOnce")            << 10 << 5  << QList<int>{ 5 } << QList<int>{ 0, 1, 2, 3, 4, 5 }    << 2;
        QTest::newRow("CursorOnLast")           << 10 << 9  << QList<int>{}    << QList<int>{ 0, 1, 2, 3, 4, 5, 6, 7, 8 } << 1;
        // clang-format on
    }
    void allSelect()
    {
        QFETCH(int, entryCount);
        QFETCH(int, cursor);
        QFETCH(QList<int>, before);
        QFETCH(QList<int>, after);
        QFETCH(int, presses);
        const QDir dir(m_folder->path());
        // A folder of its own, as the start folder already holds files and the rows need an exact
        // count, down to none.
        QVERIFY(dir.mkdir("ten"));
        // With ten files at most the number has one digit, so the order by name equals the order
        // by number and row i is file i.
        for (int i = 0; i < entryCount; ++i)
            touch(dir.filePath(QString("ten/f%1.bmp").arg(i)));
        QVERIFY(get<FolderList>("DirectoryListBox")->setDirectory(dir.filePath("ten")));
        auto* files = get<FileList>("FileListBox");
        QCOMPARE(files->count(), entryCount);
        files->setItemIndex(cursor);
        for (int i : before)
            files->setSelectedAt(i, true);

        for (int i = 0; i < presses; ++i)
            QTest::mouseClick(get("Button_allSelect"), Qt::LeftButton);
        // Compared as sets, so the order in which the entries were selected does not matter. The
        // cursor is checked after it, since the button must not move it.
        QCOMPARE(selectedRows(*files), std::set<int>(after.begin(), after.end()));
        QCOMPARE(files->ItemIndex(), cursor);
    }

    // Only the entry under the cursor can be opened, and only when it is selected. In
    // "CursorOnUnselected" two other files are selected and still nothing opens.
    void fileOpen_data()
    {
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QString>("opened"); // empty: nothing is opened
        QTest::newRow("CursorOnSelected") << 1 << QList<int>{ 1 } << "b.bmp";
        QTest::newRow("CursorOnUnselected") << 1 << QList<int>{ 0, 2 } << "";
        QTest::newRow("NothingSelected") << 0 << QList<int>{} << "";
    }
    void fileOpen()
    {
        QFETCH(int, cursor);
        QFETCH(QList<int>, selected);
        QFETCH(QString, opened);
        OpenedUrls desktop;
        // Takes over all "file" addresses for the length of the click, so no program is started
        // and the request lands in desktop.urls.
        QDesktopServices::setUrlHandler("file", &desktop, "open");
        BoxLog boxes(*m_form);
        auto* files = get<FileList>("FileListBox");
        for (int i : selected)
            files->setSelectedAt(i, true);
        files->setItemIndex(cursor);
        QTest::mouseClick(get("Button_FileOpen"), Qt::LeftButton);
        // Taken back before the checks, because a failing check returns at once. The handler would
        // then stay registered for an object that has gone out of scope.
        QDesktopServices::unsetUrlHandler("file");

        if (opened.isEmpty()) {
            QVERIFY(desktop.urls.isEmpty());
        } else {
            QCOMPARE(desktop.urls,
                     QList<QUrl>({ QUrl::fromLocalFile(QDir(m_folder->path()).canonicalPath() + '/' + opened) }));
        }
        QVERIFY(boxes.boxes.empty()); // never a message
    }

    // StartDir holds the whole start folder, however long its path.
    void longStartFolder()
    {
        // Builds the path level by level, as mkdir() creates only the last part. Each name has 220
        // characters, since file systems commonly allow no more than 255 bytes in one. Five levels
        // add 5 * 221 = 1105 bytes, which passes 1024 whatever the start.
        QString path = QDir(m_folder->path()).canonicalPath();
        for (int i = 0; i < 5; ++i) {
            path += '/' + QString(220, QChar(u'a' + i));
            QVERIFY(QDir().mkdir(path));
        }
        QVERIFY(path.toUtf8().size() >= 1024);
        // A new window takes the current folder as its start folder, so this must come before the
        // form is made.
        QVERIFY(QDir::setCurrent(path));
        TMainForm form;
        QCOMPARE(QString::fromStdString(form.workingState().StartDir), path);
        QCOMPARE(control<QLineEdit>(form, "Edit_Dir")->text(), path);
        QCOMPARE(control<FileList>(form, "FileListBox")->directory(), path);
    }
};

// Creates the QApplication that widgets need and runs the slots of the class. Because a class with
// Q_OBJECT is defined in a .cpp, the code moc generates for it has to be included below, after the
// definition.
QTEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
