// The window speaks Japanese, as its texts are written, under Japanese locales and C, and English
// under every other locale; --language chooses over the environment.

#include "platform/messages.h"
#include "ui/command_line.h"
#include "ui/graph_picture.h"
#include "ui/qt_messages.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSet>
#include <QTest>

using namespace velmora;
using namespace velmora::uitest;

namespace {

// One caption in both languages. captionsMenusAndBoxes() reads the shown text through shown() and
// compares it with the column for the language in force.
struct Caption
{
    // The object name of the control; "MainForm" stands for the window itself.
    const char* control;
    const char* property; // "item N" for a combo box's entry N
    const char* japanese;
    const char* english;
};

// clang-format off
const Caption kCaptions[] = {
    { "MainForm",                  "windowTitle", "Velmora",                       "Velmora" },
    { "Label_FI",                  "text",  "入力ファイル（複数選択可）",          "&Input files (select several)" },
    { "Label1",                    "text",  "出力先フォルダ",                      "&Output folder" },
    { "Label2",                    "text",  "スケーリング",                        "&Scaling" },
    { "Label3",                    "text",  "縮小化倍率",                          "&Reduce by" },
    { "Label4",                    "text",  "出力ベースファイル名",                "Output &base name" },
    { "Label5",                    "text",  "分割幅",                              "Tile &width" },
    { "Label6",                    "text",  "分割高さ",                            "Tile &height" },
    { "Label7",                    "text",  "限界再分割数",                        "&Max. level" },
    { "Label_zoommin",             "text",  "最小再分割数",                        "Mi&n. level" },
    { "Button_OK",                 "text",  "実行(&x)",                            "E&xecute" },
    { "Button_allSelect",          "text",  "カーソル位置まで選択",                "Select to &cursor" },
    { "Button_FileOpen",           "text",  "選択中のファイルを開く",              "Open the selected &file" },
    { "CheckBox_EndReport",        "text",  "完了報告",                            "No&tify" },
    { "CheckBox_log",              "text",  "ログ出力",                            "Write &log" },
    { "CheckBox_index",            "text",  "タイル索引",                          "Tile ind&ex" },
    { "CheckBox_viewer",           "text",  "ビューア",                            "&Viewer" },
    { "CheckBox_keepGoing",        "text",  "失敗しても続行",                      "&Keep going" },
    { "Button_menu",               "text",  "メニュー",                            "Men&u" },
    { "RadioGroup1",               "title", "実行動作",                            "Operation" },
    { "RadioButton_toGray",        "text",  "24bitBMP -> グレースケール",          "24-bit BMP -> &grayscale" },
    { "RadioButton_planeminimize", "text",  "8bitBMP 単純縮小化",                  "8-bit BMP re&duce" },
    { "RadioButton_Histgram",      "text",  "8bitBMP ヒストグラム解析",            "8-bit BMP histogr&am" },
    { "RadioButton_CropImg",       "text",  "8bitBMP 画像分割切り出し",            "8-bit BMP tile &pyramid" },
    { "Button_stop",               "text",  "中止 (Esc)",                          "Stop (Esc)" },
    { "FilterComboBox",            "item 0", "ビットマップファイル(*.bmp)",        "Bitmap files (*.bmp)" },
    { "FilterComboBox",            "item 1", "全てのファイル(*.*)",                "All files (*.*)" },
    { "FilterComboBox",            "item 2", "画像ファイル(*.bmp;*.png;*.tif;*.tiff)", "Pictures (*.bmp;*.png;*.tif;*.tiff)" },
    { "ComboBox_existing",         "item 2", "既存の出力: あれば中止",             "Existing outputs: stop if any" },
    { "CheckBox_viewer",           "toolTip", "ブラウザで開けるビューア (PREFIXviewer.html) も書き出す (タイル索引を含む)",
      "Also writes a page that shows the pyramid in a browser (PREFIXviewer.html); it brings the tile index" },
};
// clang-format on

QString shown(QWidget& form, const Caption& c)
{
    QWidget* w = c.control == QLatin1String("MainForm") ? &form : control(form, c.control);
    // A misspelt or removed control gives a text that equals no caption, so the comparison in the
    // test fails and names the control.
    if (w == nullptr)
        return QStringLiteral("(no control %1)").arg(c.control);
    const QString property = QString::fromLatin1(c.property);
    // "item 2" leaves "2" after the first five characters, and so reads itemText(2). The cast is
    // used unchecked, so a row with "item N" must name a QComboBox.
    if (property.startsWith(QLatin1String("item ")))
        return qobject_cast<QComboBox*>(w)->itemText(property.mid(5).toInt());
    return w->property(c.property).toString();
}

// The key of a caption's mnemonic, lower case; none without one.
QChar mnemonic(const QString& text)
{
    // A doubled ampersand is a literal one, so the search steps over both characters. In "R&&D &x"
    // the pair at 1 and 2 is passed, the search resumes at 3, and the ampersand at 5 gives x. An
    // ampersand at the very end has no key after it and ends the loop.
    for (qsizetype i = text.indexOf(u'&'); i >= 0 && i + 1 < text.size(); i = text.indexOf(u'&', i + 2))
        if (text[i + 1] != u'&')
            return text[i + 1].toLower();
    return {};
}

// The entries of the graph's context menu, as offered.
QStringList graphMenu()
{
    GraphPicture picture;
    picture.show();
    // QVERIFY returns without a value and cannot stand in a function that gives a list. The empty
    // list makes the caller's comparison of the first entry fail instead.
    if (!QTest::qWaitForWindowExposed(&picture))
        return {};
    QStringList texts;
    // The list is read as soon as sendEvent() returns, so the menu has to be read while it is
    // open. Queued before the event is sent, this call waits until the menu's own event loop runs
    // it; a direct call would come before there is a menu.
    QMetaObject::invokeMethod(
        qApp,
        [&texts] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                // Separators are left out, so positions in the result count the real entries only.
                for (QAction* a : menu->actions())
                    if (!a->isSeparator())
                        texts << a->text();
                // Closing the menu ends its event loop and lets sendEvent() return.
                menu->close();
            }
        },
        Qt::QueuedConnection);
    QContextMenuEvent event(QContextMenuEvent::Mouse, { 10, 10 }, picture.mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(&picture, &event);
    return texts;
}

} // namespace

// QTest runs init() and cleanup() around each row of the table. The environment and the installed
// language belong to the whole process, so each row sets its own and cleanup() takes them back
// before the next.
class LanguageTest : public QObject, protected WindowFixture
{
    Q_OBJECT

private slots:
    void initTestCase() { quietOffscreenNotices(); }
    void init() { m_folder = std::make_unique<StartFolder>(); }
    void cleanup()
    {
        closeAll();
        installLanguage(Language::Japanese);
        // A row sets just the variables it lists. One left over, such as LC_ALL from the French
        // row, would outrank the LANG of the rows after it.
        for (const char* name : { "LANG", "LC_ALL", "LC_MESSAGES", "LANGUAGE" })
            qunsetenv(name);
    }

    // Each row gives the variables as NAME=value, the options after the program name, and whether
    // the window must then speak English.
    void captionsMenusAndBoxes_data()
    {
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QStringList>("options");
        QTest::addColumn<bool>("english");
        // clang-format off
        QTest::newRow("C")                << QStringList{ "LANG=C.UTF-8" }                       << QStringList{}                        << false;
        QTest::newRow("nothing set")      << QStringList{}                                       << QStringList{}                        << false;
        QTest::newRow("Japanese")         << QStringList{ "LANG=ja_JP.UTF-8" }                   << QStringList{}                        << false;
        QTest::newRow("English")          << QStringList{ "LANG=en_US.UTF-8" }                   << QStringList{}                        << true;
        // LC_ALL outranks LANG, so the Japanese LANG has no say here, and French, being neither
        // Japanese nor C, falls to English.
        QTest::newRow("French")           << QStringList{ "LC_ALL=fr_FR.UTF-8", "LANG=ja_JP.UTF-8" } << QStringList{}                    << true;
        // LANGUAGE outranks LANG too.
        QTest::newRow("LANGUAGE")         << QStringList{ "LANG=ja_JP.UTF-8", "LANGUAGE=en" }    << QStringList{}                        << true;
        // The option wins against both variables. This row gives its value as a separate argument,
        // the next one after an equals sign.
        QTest::newRow("--language ja")    << QStringList{ "LANG=en_US.UTF-8", "LANGUAGE=en" }    << QStringList{ "--language", "ja" }    << false;
        QTest::newRow("--language en")    << QStringList{ "LANG=C.UTF-8" }                       << QStringList{ "--language=en" }       << true;
        // clang-format on
    }
    void captionsMenusAndBoxes()
    {
        QFETCH(QStringList, environment);
        QFETCH(QStringList, options);
        QFETCH(bool, english);
        // The name is the part before the first equals sign and the value is all that follows, so
        // a value could hold further equals signs.
        for (const QString& e : environment)
            qputenv(e.section(u'=', 0, 0).toLatin1().constData(), e.section(u'=', 1).toUtf8());
        const CommandLine line = readCommandLine(QStringList{ "velmora" } + options);
        // The language is installed before the window is built, so that the window is created in
        // it.
        QVERIFY(installLanguage(spokenLanguage(line)));
        m_form = openWindow();

        for (const Caption& c : kCaptions) {
            QCOMPARE(shown(*m_form, c), QString::fromUtf8(english ? c.english : c.japanese));
            // A translated caption has the room to show whole.
            QWidget* w = control(*m_form, c.control);
            // sizeHint() is the width the whole caption asks for. Combo boxes, the group box and
            // the window title are not measured, nor is any Japanese caption.
            if (english && (qobject_cast<QLabel*>(w) || qobject_cast<QAbstractButton*>(w)) && w != get("Button_stop"))
                QVERIFY2(w->width() >= w->sizeHint().width(), c.control);
        }

        // Mnemonics: every caption with a field or a command has one in English (Japanese keeps its
        // captions as written), and no two share a key, in the window or in the menu.
        QSet<QChar> keys;
        for (QWidget* w : m_form->findChildren<QWidget*>()) {
            const auto* label = qobject_cast<QLabel*>(w);
            const auto* button = qobject_cast<QAbstractButton*>(w);
            // A label counts only with a buddy, the field its key moves the focus to. Buttons
            // include check boxes and radio buttons.
            if ((label == nullptr || label->buddy() == nullptr) && button == nullptr)
                continue;
            const QString text = label != nullptr ? label->text() : button->text();
            const QChar key = mnemonic(text);
            if (english && w->objectName() != QLatin1String("Button_stop"))
                QVERIFY2(!key.isNull(), qPrintable(w->objectName()));
            // Clashes are looked for in both languages. Keys are compared in lower case:
            // "E&xecute" takes x, so "Tile ind&ex" has to use e.
            if (!key.isNull()) {
                QVERIFY2(!keys.contains(key), qPrintable(w->objectName()));
                keys.insert(key);
            }
        }
        const QStringList menu = graphMenu();
        // The menu has its own set, as its keys need to differ only among themselves. Here every
        // entry must have a key in Japanese too.
        QSet<QChar> menuKeys;
        for (const QString& entry : menu) {
            QVERIFY2(!mnemonic(entry).isNull() && !menuKeys.contains(mnemonic(entry)), qPrintable(entry));
            menuKeys.insert(mnemonic(entry));
        }
        // value() gives an empty string past the end, so a menu that never opened fails this
        // comparison rather than an index check.
        QCOMPARE(menu.value(0), english ? QString("&Save Graph as PNG...") : QString("グラフをPNG形式で保存(&S)..."));
        // Position 5 is the sixth entry, separators not counted; a new entry placed before it
        // moves this number.
        QCOMPARE(menu.value(5),
                 english ? QString("Save Pixel Counts as CS&V...") : QString("画素数をCSV形式で保存(&V)..."));

        // A box of the engine's, with its caption and detail line.
        BoxLog log(*m_form);
        // The slash makes the base name invalid, so Execute answers with a single box.
        get<QLineEdit>("Edit_basename")->setText("a/b");
        get<QPushButton>("Button_OK")->click();
        // A failed QCOMPARE leaves the test here, before an empty list could be indexed below.
        QCOMPARE(log.boxes.size(), std::size_t(1));
        QCOMPARE(log.boxes[0].title, english ? QString("Confirm") : QString("確認"));
        QCOMPARE(log.boxes[0].text,
                 english ? QString("The output base name is not valid.\n"
                                   "Give a file name without a folder separator (/).")
                         : QString::fromUtf8(msg::sourceText(MessageId::BadBasename)));
    }
};

// The macro creates the application object before any test slot runs. The moc include stays after
// the class, because Q_OBJECT is used in a source file and the generated code needs the full
// definition.
QTEST_MAIN(LanguageTest)
#include "language_test.moc"
