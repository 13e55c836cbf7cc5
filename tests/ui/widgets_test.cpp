// The window's own widgets: the file list, the folder list, the drive and filter selectors and
// the graph picture, each on its own.

#include "engine/ops/histogram.h"
#include "engine/working_state.h"
#include "ui/file_list.h"
#include "ui/filter_selector.h"
#include "ui/folder_list.h"
#include "ui/graph_picture.h"
#include "ui/statistics_text.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

#include <climits>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace velmora;
using uitest::entries;

namespace {
// A column of the plot's top rows that the cut bars' hint covers and no bar of the tests reaches.
constexpr int kHintX = 256;
} // namespace

namespace {

void touch(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot make %s", qPrintable(path));
}

// Runs `step` from inside the local event loop of the next popup or modal widget of type T (a
// menu, a file dialog) once it is the active one: what a user does there. Gives up after a
// bounded number of turns of the event loop, so a widget that never opens fails the test.
template <class T> void whenActive(std::function<void(T*)> step, int turns = 10000)
{
    QMetaObject::invokeMethod(
        qApp,
        [step = std::move(step), turns] {
            QWidget* active = QApplication::activePopupWidget() ? QApplication::activePopupWidget()
                                                                : QApplication::activeModalWidget();
            if (T* w = qobject_cast<T*>(active))
                step(w);
            else if (turns > 0)
                whenActive<T>(step, turns - 1);
        },
        Qt::QueuedConnection);
}

} // namespace

Q_DECLARE_METATYPE(std::vector<Volume>)

class WidgetsTest : public QObject
{
    Q_OBJECT

private:
    QString m_previous;

private slots:
    void initTestCase() { uitest::quietOffscreenNotices(); }
    void init() { m_previous = QDir::currentPath(); }
    void cleanup() { QDir::setCurrent(m_previous); }

    // Ordinary, non-hidden files matching the mask, sorted by name, ignoring case; no folders,
    // FIFOs or dangling links.
    void fileListEntries()
    {
        QTemporaryDir tmp;
        const QDir dir(tmp.path());
        for (const char* name : { "b.bmp", "A.bmp", "a.BMP", "c.txt", ".h.bmp", "noext" })
            touch(dir.filePath(name));
        QVERIFY(dir.mkdir("d.bmp"));
        QVERIFY(::mkfifo(QFile::encodeName(dir.filePath("fifo.bmp")).constData(), 0600) == 0);
        QVERIFY(QFile::link(dir.filePath("b.bmp"), dir.filePath("link.bmp")));
        QVERIFY(QFile::link(dir.filePath("gone"), dir.filePath("dangling.bmp")));

        FileList list;
        QVERIFY(list.setDirectory(tmp.path()));
        QCOMPARE(QDir::currentPath(), QDir(tmp.path()).canonicalPath());
        QCOMPARE(entries(list), QStringList({ "A.bmp", "a.BMP", "b.bmp", "link.bmp" }));
        list.setMask("*.*");
        QCOMPARE(entries(list), QStringList({ "A.bmp", "a.BMP", "b.bmp", "c.txt", "link.bmp", "noext" }));
        list.setMask("*.txt;noext");
        QCOMPARE(entries(list), QStringList({ "c.txt", "noext" }));
    }

    void fileListSelection()
    {
        QTemporaryDir tmp;
        for (const char* name : { "a.bmp", "b.bmp", "c.bmp" })
            touch(QDir(tmp.path()).filePath(name));
        FileList list;
        QVERIFY(list.setDirectory(tmp.path()));
        QCOMPARE(list.ItemIndex(), 0);
        QCOMPARE(list.SelCount(), 0);
        list.setSelectedAt(2, true);
        list.setSelectedAt(0, true);
        list.setItemIndex(1);
        QCOMPARE(list.ItemIndex(), 1);
        QCOMPARE(list.SelCount(), 2); // moving the cursor leaves the selection
        QVERIFY(!list.Selected(1));
        QCOMPARE(list.FileName(), std::string()); // cursor entry not selected
        list.setItemIndex(2);
        const std::string folder = QFile::encodeName(QDir(tmp.path()).canonicalPath()).toStdString();
        QCOMPARE(list.FileName(), folder + "/c.bmp");
        QCOMPARE(list.selectedPaths(), std::vector<std::string>({ folder + "/a.bmp", folder + "/c.bmp" }));

        QVERIFY(list.Selected(2));
        try {
            list.Selected(3);
            QFAIL("no index error");
        } catch (const ListIndexError& e) {
            QCOMPARE(QString::fromUtf8(e.what()), QString("リストのインデックスが範囲を超えています (3)"));
        }
        QVERIFY_THROWS_EXCEPTION(ListIndexError, list.Selected(-1));
    }

    // The list keeps its own record of the selection for the run to ask: after each thing a user
    // does, the record, the count it announces and the selection model agree.
    void fileListRecordFollowsSelection()
    {
        QTemporaryDir tmp;
        const QDir dir(tmp.path());
        for (int i = 0; i < 12; ++i)
            touch(dir.filePath(QString("f%1.bmp").arg(i, 2, 10, QChar('0'))));
        touch(dir.filePath("notes.txt"));
        FileList list;
        list.resize(161, 300);
        QVERIFY(list.setDirectory(tmp.path()));
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QSignalSpy announced(&list, &FileList::selectedCountChanged);
        const auto click = [&](int row, Qt::KeyboardModifiers keys = {}) {
            QTest::mouseClick(list.viewport(), Qt::LeftButton, keys, list.visualItemRect(list.item(row)).center());
        };
        const auto drag = [&](int from, int to) {
            QTest::mousePress(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(from)).center());
            QMouseEvent move(QEvent::MouseMove, list.visualItemRect(list.item(to)).center(),
                             list.viewport()->mapToGlobal(list.visualItemRect(list.item(to)).center()), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(list.viewport(), &move);
            QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(to)).center());
        };
        // clang-format off
        const std::vector<std::pair<const char*, std::function<void()>>> steps = {
            { "click",               [&] { click(2); } },
            { "ctrl-click",          [&] { click(5, Qt::ControlModifier); } },
            { "shift-click",         [&] { click(8, Qt::ShiftModifier); } },
            { "ctrl-click off",      [&] { click(6, Qt::ControlModifier); } },
            { "shift-arrow",         [&] { QTest::keyClick(&list, Qt::Key_Down, Qt::ShiftModifier); } },
            { "ctrl+A",              [&] { QTest::keyClick(&list, Qt::Key_A, Qt::ControlModifier); } },
            { "ctrl-click off top",  [&] { click(0, Qt::ControlModifier); } },
            { "drag",                [&] { drag(3, 7); } },
            { "by code",             [&] { list.setSelectedAt(11, true); list.setSelectedAt(4, false); } },
            { "rows removed",        [&] { delete list.takeItem(5); } },
            { "rows inserted",       [&] { list.insertItem(0, "new.bmp"); list.item(0)->setSelected(true); } },
            { "sorted",              [&] { list.sortItems(Qt::DescendingOrder); } },
            { "mask",                [&] { list.selectAll(); list.setMask("*.*"); list.setSelectedAt(12, true); } },
            { "F5",                  [&] { list.selectAll(); QTest::keyClick(&list, Qt::Key_F5); } },
            { "cleared",             [&] { list.selectAll(); list.clearSelection(); } },
        };
        // clang-format on
        for (const auto& [name, step] : steps) {
            step();
            std::vector<std::string> paths;
            int count = 0;
            for (int i = 0; i < list.count(); ++i) {
                QVERIFY2(list.Selected(i) == list.item(i)->isSelected(), name);
                if (list.item(i)->isSelected()) {
                    ++count;
                    paths.push_back(FileList::fullPath(list.directory(), list.item(i)->text()).toStdString());
                }
            }
            QVERIFY2(count > 0 || QString(name) == "F5" || QString(name) == "cleared", name); // steps that select
            QVERIFY2(list.SelCount() == count, name);
            QVERIFY2(list.selectedPaths() == paths, name);
            const bool cursorSelected = list.currentItem() != nullptr && list.currentItem()->isSelected();
            QVERIFY2(list.FileName().empty() != cursorSelected, name);
            QTRY_VERIFY2(!announced.isEmpty() && announced.last().at(0).toInt() == count, name);
        }
    }

    // F5 reads the folder again: new files show, nothing is selected, the cursor is on entry 0,
    // and the folder is current once more.
    void fileListRereads()
    {
        QTemporaryDir tmp;
        touch(QDir(tmp.path()).filePath("b.bmp"));
        FileList list;
        QVERIFY(list.setDirectory(tmp.path()));
        list.setSelectedAt(0, true);
        touch(QDir(tmp.path()).filePath("a.bmp"));
        QDir::setCurrent(m_previous);
        QTest::keyClick(&list, Qt::Key_F5);
        QCOMPARE(entries(list), QStringList({ "a.bmp", "b.bmp" }));
        QCOMPARE(list.SelCount(), 0);
        QCOMPARE(list.ItemIndex(), 0);
        QCOMPARE(QDir::currentPath(), QDir(tmp.path()).canonicalPath());
    }

    void fileListRefusesMissingFolder()
    {
        QTemporaryDir tmp;
        touch(QDir(tmp.path()).filePath("a.bmp"));
        FileList list;
        QVERIFY(list.setDirectory(tmp.path()));
        QVERIFY(!list.setDirectory(tmp.path() + "/none"));
        QCOMPARE(list.directory(), QDir(tmp.path()).canonicalPath());
        QCOMPARE(entries(list), QStringList({ "a.bmp" }));
    }

    void fullPath_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("path");
        QTest::newRow("Folder") << "/data"
                                << "/data/a.bmp";
        QTest::newRow("Root") << "/"
                              << "/a.bmp";
    }
    void fullPath()
    {
        QFETCH(QString, folder);
        QFETCH(QString, path);
        QCOMPARE(FileList::fullPath(folder, "a.bmp"), path);
    }

    void folderList()
    {
        QTemporaryDir tmp;
        const QString top = QDir(tmp.path()).canonicalPath();
        const QDir dir(top);
        QVERIFY(dir.mkdir("b") && dir.mkdir("A") && dir.mkdir(".hidden"));
        touch(dir.filePath("file"));
        FolderList list;
        QSignalSpy changed(&list, &FolderList::directoryChanged);
        QVERIFY(list.setDirectory(top));
        QCOMPARE(changed.count(), 1);
        QStringList paths;
        for (int i = 0; i < list.count(); ++i)
            paths << FolderList::entryPath(list.item(i));
        QStringList expected{ "/" };
        QString p;
        for (const QString& part : top.split('/', Qt::SkipEmptyParts))
            expected << (p += '/' + part);
        expected << top + "/A" << top + "/b";
        QCOMPARE(paths, expected);
        QCOMPARE(list.currentRow(), expected.indexOf(top));
        QCOMPARE(list.item(0)->text(), QString("/"));

        // Choosing the root from the list: the chain is the root alone, then its folders.
        emit list.itemActivated(list.item(0));
        QCOMPARE(list.directory(), QString("/"));
        QCOMPARE(QDir::currentPath(), QString("/"));
        QCOMPARE(changed.count(), 2);
        QVERIFY(FolderList::entryPath(list.item(1)).startsWith('/'));
        QVERIFY(!FolderList::entryPath(list.item(1)).startsWith("//"));

        QVERIFY(!list.setDirectory(top + "/file"));
        QCOMPARE(list.directory(), QString("/"));
    }

    void browsableVolumes_data()
    {
        QTest::addColumn<std::vector<Volume>>("mounted");
        QTest::addColumn<QStringList>("roots");
        const Volume root{ "/", "ext4", "" }, proc{ "/proc", "proc", "" }, usb{ "/media/me/USB", "vfat", "USB" },
            data{ "/mnt/data", "ext4", "" }, shm{ "/mnt/shm", "tmpfs", "" }, run{ "/run/media/me/CARD", "exfat", "" },
            boot{ "/boot", "ext4", "" }, home{ "/home", "ext4", "" };
        QTest::newRow("NothingMounted") << std::vector<Volume>{} << QStringList{ "/", "/home/me" };
        QTest::newRow("SystemOnly") << std::vector<Volume>{ root, proc, boot, home } << QStringList{ "/", "/home/me" };
        QTest::newRow("Media") << std::vector<Volume>{ run, usb, root, data }
                               << QStringList{ "/", "/home/me", "/media/me/USB", "/mnt/data", "/run/media/me/CARD" };
        QTest::newRow("MemoryUnderMnt") << std::vector<Volume>{ shm, data }
                                        << QStringList{ "/", "/home/me", "/mnt/data" };
        QTest::newRow("MountedTwice") << std::vector<Volume>{ data, data }
                                      << QStringList{ "/", "/home/me", "/mnt/data" };
    }
    void browsableVolumes()
    {
        QFETCH(std::vector<Volume>, mounted);
        QFETCH(QStringList, roots);
        QStringList got;
        for (const Volume& v : DriveSelector::browsable(mounted, "/home/me"))
            got << v.root;
        QCOMPARE(got, roots);
    }

    void driveSelector()
    {
        DriveSelector drives;
        drives.refill(QDir::homePath());
        QCOMPARE(drives.itemData(0).toString(), QString("/"));
        QCOMPARE(drives.currentData().toString(), QDir::homePath() == "/" ? QString("/") : QDir::homePath());
        drives.showFolder("/usr/share");
        QCOMPARE(drives.currentData().toString(), QString("/"));
        QSignalSpy chosen(&drives, &DriveSelector::driveChosen);
        emit drives.activated(0);
        QCOMPARE(chosen.count(), 1);
        QCOMPARE(chosen.at(0).at(0).toString(), QString("/"));
    }

    void filterSelector_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QStringList>("masks");
        QTest::newRow("Two") << "ビットマップファイル(*.bmp)|*.bmp|全てのファイル(*.*)|*.*"
                             << QStringList{ "ビットマップファイル(*.bmp)", "全てのファイル(*.*)" }
                             << QStringList{ "*.bmp", "*.*" };
        QTest::newRow("CaptionWithoutMask")
            << "Pictures|*.bmp;*.dib|Orphan" << QStringList{ "Pictures" } << QStringList{ "*.bmp;*.dib" };
        QTest::newRow("Empty") << "" << QStringList{} << QStringList{};
    }
    void filterSelector()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, captions);
        QFETCH(QStringList, masks);
        FilterSelector selector;
        selector.setFilter(filter);
        QStringList gotCaptions, gotMasks;
        for (int i = 0; i < selector.count(); ++i) {
            gotCaptions << selector.itemText(i);
            gotMasks << selector.itemData(i).toString();
        }
        QCOMPARE(gotCaptions, captions);
        QCOMPARE(gotMasks, masks);
        QCOMPARE(selector.currentIndex(), captions.isEmpty() ? -1 : 0);
    }

    void graphFill_data()
    {
        QTest::addColumn<QList<int>>("asked"); // left, top, right, bottom
        QTest::addColumn<QRect>("filled");     // the pixels that change, or empty
        // clang-format off
        QTest::newRow("Inside")      << QList<int>{ 10, 20, 30, 40 }                   << QRect(10, 20, 20, 20);
        QTest::newRow("PastEdges")   << QList<int>{ -5, -5, 600, 400 }                 << QRect(0, 0, 513, 353);
        QTest::newRow("OnePixel")    << QList<int>{ 512, 352, 513, 353 }               << QRect(512, 352, 1, 1);
        QTest::newRow("Outside")     << QList<int>{ 513, 0, 600, 10 }                  << QRect();
        QTest::newRow("Reversed")    << QList<int>{ 30, 30, 10, 10 }                   << QRect();
        QTest::newRow("Empty")       << QList<int>{ 30, 30, 30, 40 }                   << QRect();
        QTest::newRow("Extremes")    << QList<int>{ INT_MIN, INT_MIN, INT_MAX, INT_MAX } << QRect(0, 0, 513, 353);
        QTest::newRow("FarNegative") << QList<int>{ INT_MIN, 0, -1, 10 }               << QRect();
        // clang-format on
    }
    void graphFill()
    {
        QFETCH(QList<int>, asked);
        QFETCH(QRect, filled);
        GraphPicture picture;
        QCOMPARE(picture.image().size(), QSize(513, 353));
        QCOMPARE(picture.canvas().width(), 513);
        QCOMPARE(picture.canvas().height(), 353);
        QVERIFY(!picture.drawn());
        picture.canvas().fillRect(0x123456, asked[0], asked[1], asked[2], asked[3]);
        int changed = 0;
        for (int y = 0; y < 353; ++y)
            for (int x = 0; x < 513; ++x) {
                const QRgb p = picture.image().pixel(x, y);
                if (p != 0) {
                    ++changed;
                    QVERIFY(filled.contains(x, y));
                    QCOMPARE(p, qRgb(0x12, 0x34, 0x56));
                }
            }
        QCOMPARE(changed, filled.width() * filled.height());
        QCOMPARE(picture.drawn(), !filled.isEmpty());
    }

    void graphSavesPng()
    {
        GraphPicture picture;
        picture.canvas().fillRect(kWhite, 0, 0, 513, 353);
        picture.canvas().fillRect(kRed, 5, 100, 6, 353);
        QTemporaryDir tmp;
        const QString path = tmp.filePath("graph.png");
        QCOMPARE(picture.savePng(path), QString());
        const QImage back(path);
        QCOMPARE(back.size(), QSize(513, 353));
        QCOMPARE(back.pixel(5, 200), qRgb(255, 0, 0));
        QCOMPARE(back.pixel(6, 200), qRgb(255, 255, 255));
        QCOMPARE(picture.savePng(tmp.filePath("none/graph.png")), QString("ファイルまたはフォルダが存在しません"));
        // Written as every output: no temporary file stays, and a read-only earlier file is kept,
        // also for root.
        QCOMPARE(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList{ "graph.png" });
        QFile kept(tmp.filePath("kept.png"));
        QVERIFY(kept.open(QIODevice::WriteOnly));
        kept.write("old");
        kept.close();
        QVERIFY(kept.setPermissions(QFileDevice::ReadOwner));
        QCOMPARE(picture.savePng(kept.fileName()), QString("読み取り専用のファイルです"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("old"));
        QCOMPARE(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), (QStringList{ "graph.png", "kept.png" }));
    }

    // The context menu offers the save before the first graph only disabled; after one it saves
    // the picture where the file dialog says.
    void graphContextMenuSaves()
    {
        QTemporaryDir tmp;
        const QString path = tmp.filePath("saved.png");
        GraphPicture picture;
        picture.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picture));
        const auto openMenu = [&picture] {
            QContextMenuEvent event(QContextMenuEvent::Mouse, { 10, 10 }, picture.mapToGlobal(QPoint(10, 10)));
            QApplication::sendEvent(&picture, &event);
        };

        bool offeredBlank = true;
        whenActive<QMenu>([&](QMenu* menu) {
            offeredBlank = menu->actions().at(0)->isEnabled();
            menu->close();
        });
        openMenu();
        QVERIFY(!offeredBlank);

        picture.canvas().fillRect(kWhite, 0, 0, 513, 353);
        picture.canvas().fillRect(kBlue, 20, 30, 22, 343);
        whenActive<QMenu>([&](QMenu* menu) {
            QTest::keyClick(menu, Qt::Key_S); // the entry's accelerator
            whenActive<QFileDialog>([&](QFileDialog* dialog) {
                dialog->selectFile(path);
                static_cast<QDialog*>(dialog)->accept(); // the Save button; public on QDialog
            });
        });
        openMenu();
        const QImage saved(path);
        QCOMPARE(saved.size(), QSize(513, 353));
        QCOMPARE(saved.pixel(21, 100), qRgb(0, 0, 255));
        QCOMPARE(saved.pixel(22, 100), qRgb(255, 255, 255));
    }

    // The tooltip over a histogram reads out the value under the pointer and its count, grouped
    // by threes; there is none before the first histogram or past the last bar.
    void graphReadout_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<QString>("text");
        // 5 + 1,234,567 + 2^63 pixels in all.
        QTest::newRow("FirstColumn") << 0 << QStringLiteral("値: 0\n画素数: 5\n割合: 0.000 %\n累積: 0.000 %");
        QTest::newRow("SecondColumnOfTen")
            << 21 << QStringLiteral("値: 10\n画素数: 1,234,567\n割合: 0.000 %\n累積: 0.000 %");
        QTest::newRow("NoPixels") << 40 << QStringLiteral("値: 20\n画素数: 0\n割合: 0.000 %\n累積: 0.000 %");
        QTest::newRow("Largest") << 511
                                 << QStringLiteral(
                                        "値: 255\n画素数: 9,223,372,036,854,775,808\n割合: 100.000 %\n累積: 100.000 %");
        QTest::newRow("PastTheBars") << 512 << QString();
    }
    void graphReadout()
    {
        QFETCH(int, x);
        QFETCH(QString, text);
        GraphPicture picture;
        picture.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picture));
        const auto hover = [&picture, x] {
            QToolTip::hideText();
            QTRY_VERIFY(!QToolTip::isVisible()); // hidden after a short delay
            QHelpEvent help(QEvent::ToolTip, QPoint(x, 100), picture.mapToGlobal(QPoint(x, 100)));
            QApplication::sendEvent(&picture, &help);
        };
        hover();
        QVERIFY(!QToolTip::isVisible());
        PixelCounts counts{};
        counts[0] = 5;
        counts[10] = 1234567;
        counts[255] = std::uint64_t(1) << 63;
        DrawHistogram(picture.canvas(), counts, picture.scale(), 1);
        hover();
        QCOMPARE(QToolTip::isVisible() ? QToolTip::text() : QString(), text);
        QCOMPARE(picture.readoutAt(x), text);
    }

    // The menu's two check items exclude each other and redraw the histogram on show at once;
    // unchecked, the divisor's bars come back. The next histogram is drawn at the choice too.
    void graphScaleMenu()
    {
        GraphPicture picture;
        picture.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picture));
        PixelCounts counts{};
        counts[3] = 64;
        counts[7] = 20;
        DrawHistogram(picture.canvas(), counts, picture.canvas().scale(), 2);
        const auto rows = [&picture](int x) { // the blue rows of column x, standing on row 343
            int y = 343;
            while (y >= 0 && picture.image().pixel(x, y) == qRgb(0, 0, 255))
                --y;
            return 343 - y;
        };
        QList<bool> checked;
        const auto choose = [&](Qt::Key key) {
            whenActive<QMenu>([&](QMenu* menu) {
                checked = { menu->actions().at(2)->isChecked(), menu->actions().at(3)->isChecked() };
                QTest::keyClick(menu, key);
            });
            QContextMenuEvent event(QContextMenuEvent::Mouse, { 10, 10 }, picture.mapToGlobal(QPoint(10, 10)));
            QApplication::sendEvent(&picture, &event);
        };
        QCOMPARE(rows(6), 32);
        QCOMPARE(rows(14), 10);

        choose(Qt::Key_F);
        QCOMPARE(checked, (QList<bool>{ false, false }));
        QCOMPARE(picture.scale(), GraphScale::Fit);
        QCOMPARE(rows(6), 344); // the tallest fills the graph
        QCOMPARE(rows(7), 344);
        QCOMPARE(rows(14), 108); // 344 × 20 / 64 = 107.5
        QCOMPARE(picture.image().pixel(6, 344), qRgb(255, 0, 0));

        choose(Qt::Key_L);
        QCOMPARE(checked, (QList<bool>{ true, false }));
        QCOMPARE(picture.scale(), GraphScale::Log);
        QCOMPARE(rows(6), 344);
        QCOMPARE(rows(14), 251); // 344 × ln 21 / ln 65 = 250.9

        counts[7] = 64;
        DrawHistogram(picture.canvas(), counts, picture.canvas().scale(), 2);
        QCOMPARE(rows(14), 344);
        QCOMPARE(picture.readoutAt(14), QStringLiteral("値: 7\n画素数: 64\n割合: 50.000 %\n累積: 100.000 %"));

        choose(Qt::Key_L);
        QCOMPARE(checked, (QList<bool>{ false, true }));
        QCOMPARE(picture.scale(), GraphScale::Divisor);
        QCOMPARE(rows(6), 32);
        QCOMPARE(rows(14), 32);
    }

    // The keyboard moves the graph's cursor as a slider's: by one value, by 16, to either end,
    // never past them; the readout follows it. Tab reaches the graph.
    void graphKeyboardCursor()
    {
        GraphPicture picture;
        QVERIFY(picture.focusPolicy() & Qt::TabFocus);
        PixelCounts counts{};
        counts[0] = 1;
        counts[1] = 3;
        counts[255] = 4;
        DrawHistogram(picture.canvas(), counts, picture.scale(), 1);
        // clang-format off
        const struct { Qt::Key key; int value; const char* readout; } steps[] = {
            { Qt::Key_Right,    1,   "値: 1\n画素数: 3\n割合: 37.500 %\n累積: 50.000 %" },
            { Qt::Key_Left,     0,   "値: 0\n画素数: 1\n割合: 12.500 %\n累積: 12.500 %" },
            { Qt::Key_Left,     0,   "値: 0\n画素数: 1\n割合: 12.500 %\n累積: 12.500 %" },
            { Qt::Key_PageUp,   16,  "値: 16\n画素数: 0\n割合: 0.000 %\n累積: 50.000 %" },
            { Qt::Key_End,      255, "値: 255\n画素数: 4\n割合: 50.000 %\n累積: 100.000 %" },
            { Qt::Key_Right,    255, "値: 255\n画素数: 4\n割合: 50.000 %\n累積: 100.000 %" },
            { Qt::Key_PageDown, 239, "値: 239\n画素数: 0\n割合: 0.000 %\n累積: 50.000 %" },
            { Qt::Key_Home,     0,   "値: 0\n画素数: 1\n割合: 12.500 %\n累積: 12.500 %" },
        };
        // clang-format on
        for (const auto& step : steps) {
            QTest::keyClick(&picture, step.key);
            QCOMPARE(picture.cursor(), std::optional<int>(step.value));
            QCOMPARE(picture.readoutOf(step.value), QString::fromUtf8(step.readout));
            QCOMPARE(picture.accessibleDescription(), QString::fromUtf8(step.readout));
        }
    }

    // Bars, axis and labels are drawn for the device pixel ratio: at 2 the picture is twice as
    // large and a fitted bar ends on a half row, which a picture scaled from ratio 1 cannot show.
    void graphAtDevicePixelRatio()
    {
        GraphPicture picture;
        picture.setScale(GraphScale::Fit);
        PixelCounts counts{};
        counts[0] = 3;
        counts[1] = 1; // 344 / 3 = 114.67 rows: 115 at ratio 1, 229.33 half rows at ratio 2
        DrawHistogram(picture.canvas(), counts, picture.scale(), 1);
        const QImage one = picture.render(1), two = picture.render(2);
        QCOMPARE(one.size(), picture.size());
        QCOMPARE(two.size(), picture.size() * 2);
        QCOMPARE(two.devicePixelRatio(), 2.0);
        QVERIFY(picture.palette().color(QPalette::Base).lightness() >= 128); // the design's colours
        const QColor bar(0, 0, 255), base(Qt::white);
        QCOMPARE(one.pixelColor(3, 344 - 115), bar);
        QCOMPARE(one.pixelColor(3, 344 - 116), base);
        QCOMPARE(two.pixelColor(6, 688 - 229), bar);
        QCOMPARE(two.pixelColor(6, 688 - 230), base); // the scaled copy has the bar here
        QVERIFY(two != one.scaled(two.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
    }

    // The graph's colours come from its palette: a dark theme gives a dark plot, light bars and
    // a light axis.
    void graphFollowsPalette()
    {
        GraphPicture picture;
        QPalette dark = picture.palette();
        dark.setColor(QPalette::Base, QColor(0x20, 0x20, 0x20));
        dark.setColor(QPalette::Highlight, QColor(0x3d, 0xae, 0xe9));
        dark.setColor(QPalette::Text, Qt::white);
        dark.setColor(QPalette::WindowText, Qt::white);
        picture.setPalette(dark);
        PixelCounts counts{};
        counts[10] = 50;
        DrawHistogram(picture.canvas(), counts, picture.scale(), 1);
        const QImage shown = picture.render(1);
        QCOMPARE(shown.pixelColor(200, 100), QColor(0x20, 0x20, 0x20));
        QCOMPARE(shown.pixelColor(20, 343), QColor(0x3d, 0xae, 0xe9));
        QCOMPARE(shown.pixelColor(100, 344), QColor(Qt::white));
        // The engine's picture, which velmora-batch saves alike, keeps its own colours.
        QCOMPARE(picture.image().pixel(20, 343), qRgb(0, 0, 255));
    }

    // Under a light palette, whatever its own colours, the plot is the design's: blue bars and a
    // red mark row on white. A bar the divisor cuts ends in the mark's red, and the plot says so
    // with the way to fit them; fitted, nothing is cut and nothing is said.
    void graphDesignColoursAndCutBars()
    {
        GraphPicture picture;
        QPalette light = picture.palette();
        light.setColor(QPalette::Base, QColor(0xF4, 0xF4, 0xF0));
        light.setColor(QPalette::Highlight, QColor(0x30, 0x8C, 0xC6));
        light.setColor(QPalette::Text, QColor(0x20, 0x20, 0x20));
        light.setColor(QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xDC));
        picture.setPalette(light);
        PixelCounts counts{};
        counts[10] = 50;
        counts[200] = 100000; // 100000 rows at the divisor 1: cut
        DrawHistogram(picture.canvas(), counts, picture.scale(), 1);
        QCOMPARE(picture.cutBars(), 1);
        QImage shown = picture.render(1);
        QCOMPARE(shown.pixelColor(100, 100), QColor(Qt::white));
        QCOMPARE(shown.pixelColor(20, 343), QColor(0, 0, 255));
        QCOMPARE(shown.pixelColor(20, 343 - 50), QColor(Qt::white));
        QCOMPARE(shown.pixelColor(100, 344), QColor(255, 0, 0));
        QCOMPARE(shown.pixelColor(400, 1), QColor(255, 0, 0));   // the cut bar's end
        QCOMPARE(shown.pixelColor(400, 100), QColor(0, 0, 255)); // the cut bar below it
        QCOMPARE(shown.pixelColor(kHintX, 4), QColor(0xFF, 0xFF, 0xDC));
        // Saved, the picture keeps the cut bar's end but not the hint, which speaks to the screen.
        const QImage saved = picture.exported(1);
        QCOMPARE(saved.pixelColor(400, 1), QColor(255, 0, 0));
        QCOMPARE(saved.pixelColor(kHintX, 4), QColor(Qt::white));

        picture.setScale(GraphScale::Fit);
        QCOMPARE(picture.cutBars(), 0);
        shown = picture.render(1);
        QCOMPARE(shown.pixelColor(400, 1), QColor(0, 0, 255));
        QCOMPARE(shown.pixelColor(kHintX, 4), QColor(Qt::white));
    }

    // Saved once a histogram is on show, the graph is what the window draws, at the screen's pixel
    // ratio: the plot, its labels and the caption widget (the statistics) where it stands under
    // it, on the window's colour; the engine's bare picture is velmora-batch's alone.
    void graphSavesWhatIsShown_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::newRow("OneToOne") << qreal(1);
        QTest::newRow("Twice") << qreal(2);
    }
    void graphSavesWhatIsShown()
    {
        QFETCH(qreal, ratio);
        QWidget window;
        auto* picture = new GraphPicture(&window);
        auto* caption = new QLabel(QStringLiteral("pixels 8  min 0  max 255"), &window);
        caption->setGeometry(0, 372, 576, 32);
        picture->setCaption(caption);
        window.resize(600, 420);
        PixelCounts counts{};
        counts[0] = 3;
        counts[255] = 5;
        DrawHistogram(picture->canvas(), counts, picture->scale(), 1);
        const QImage image = picture->exported(ratio);
        QCOMPARE(image.size(), QSize(584, 404) * ratio);
        QCOMPARE(image.pixelColor(QPoint(1, 343) * ratio), QColor(0, 0, 255));
        const QColor background = window.palette().color(QPalette::Window);
        // Whether anything is drawn between the two logical corners.
        const auto inked = [&](QPoint from, QPoint to) {
            for (int y = int(from.y() * ratio); y < int(to.y() * ratio); ++y)
                for (int x = int(from.x() * ratio); x < int(to.x() * ratio); ++x)
                    if (image.pixelColor(x, y) != background)
                        return true;
            return false;
        };
        QVERIFY(inked({ 0, 353 }, { 40, 369 }));    // the value 0 under the axis
        QVERIFY(inked({ 513, 353 }, { 584, 369 })); // the scale's name
        QVERIFY(inked({ 0, 372 }, { 200, 404 }));   // the caption's text
        QVERIFY(!inked({ 0, 369 }, { 584, 372 }));  // the gap between them
        QTemporaryDir tmp;
        QCOMPARE(picture->savePng(tmp.filePath("g.png")), QString());
        const QImage back(tmp.filePath("g.png"));
        QCOMPARE(back.size(), picture->exported(picture->devicePixelRatioF()).size());
        QCOMPARE(back.pixelColor(QPoint(1, 343) * picture->devicePixelRatioF()), QColor(0, 0, 255));
    }

    // The cumulative curve climbs from the axis to the top of the room at the last value; the
    // scale is named under the corner of the graph.
    void graphCumulativeCurve()
    {
        GraphPicture picture;
        picture.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picture));
        PixelCounts counts{};
        counts[100] = 1;
        counts[200] = 1;
        DrawHistogram(picture.canvas(), counts, picture.scale(), 5);
        QCOMPARE(picture.scaleName(), QStringLiteral("除数 5"));
        const QColor base = picture.palette().color(QPalette::Base);
        QCOMPARE(picture.render(1).pixelColor(450, 0), base);
        whenActive<QMenu>([](QMenu* menu) { QTest::keyClick(menu, Qt::Key_C); });
        QContextMenuEvent event(QContextMenuEvent::Mouse, { 10, 10 }, picture.mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(&picture, &event);
        QVERIFY(picture.cumulative());
        const QImage shown = picture.render(1);
        QVERIFY(shown.pixelColor(450, 0) != base); // 100 % from value 200 on, at full height
        QCOMPARE(shown.pixelColor(300, 0), base);  // half way up from value 100 to 199
        QVERIFY(shown.pixelColor(300, 172) != base);
        QCOMPARE(shown.pixelColor(150, 172), base);
        picture.setScale(GraphScale::Log);
        QCOMPARE(picture.scaleName(), QStringLiteral("対数"));
        picture.setScale(GraphScale::Fit);
        QCOMPARE(picture.scaleName(), QStringLiteral("最大基準"));
        DrawHistogram(picture.canvas(), counts, GraphScale::Divisor, 0);
        picture.setScale(GraphScale::Divisor);
        QCOMPARE(picture.scaleName(), QStringLiteral("除数 256"));
    }

    // Each input's counts of a run come with its histogram: saved as CSV beside the total, and
    // drawn as lines with a legend for up to eight inputs, in the palette of lines.
    void graphComparesInputs()
    {
        GraphPicture picture;
        const auto drawWith = [&picture](std::size_t inputs) {
            std::vector<HistogramColumn>* columns = picture.columnsOfNextHistogram();
            PixelCounts sum{};
            for (std::size_t i = 0; i < inputs; ++i) {
                HistogramColumn column{ i == 1 ? "sub/x,\"y\".bmp" : "f" + std::to_string(i) + ".bmp", {} };
                column.counts[i] = i + 1;
                sum[i] += i + 1;
                columns->push_back(column);
            }
            DrawHistogram(picture.canvas(), sum, picture.scale(), 1);
        };
        const auto hasColour = [](const QImage& image, QRgb colour) {
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixel(x, y) == (0xFF000000u | colour))
                        return true;
            return false;
        };
        drawWith(2);
        QCOMPARE(picture.columns().size(), std::size_t(2));
        const QList<QByteArray> lines = picture.countsCsv().split('\n');
        QCOMPARE(lines.size(), 258); // header, 256 values, nothing after the last line end
        QCOMPARE(lines[0], QByteArray("Value,f0.bmp,\"sub/x,\"\"y\"\".bmp\",Total,Cumulative %\r"));
        QCOMPARE(lines[1], QByteArray("0,1,0,1,33.333\r"));
        QCOMPARE(lines[2], QByteArray("1,0,2,2,100.000\r"));
        QTemporaryDir tmp;
        QCOMPARE(picture.saveCsv(tmp.filePath("counts.csv")), QString());
        QFile saved(tmp.filePath("counts.csv"));
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QCOMPARE(saved.readAll(), picture.countsCsv());

        QVERIFY(picture.comparable());
        QVERIFY(!hasColour(picture.render(1), 0xE69F00));
        picture.setComparing(true);
        QVERIFY(hasColour(picture.render(1), 0xE69F00)); // the first input's legend swatch
        QVERIFY(hasColour(picture.render(1), 0x56B4E9));
        // A redraw at another scale keeps the inputs.
        picture.setScale(GraphScale::Log);
        QCOMPARE(picture.columns().size(), std::size_t(2));

        drawWith(9);
        QVERIFY(!picture.comparable());
        QVERIFY(!picture.comparing());
        QVERIFY(!hasColour(picture.render(1), 0xE69F00));
    }

    // The statistics text: one line of the pixels, one of their places; a histogram with no pixel
    // says it has none. Ctrl+C copies the whole text when nothing is selected.
    void statisticsText()
    {
        StatisticsText text;
        text.show();
        QVERIFY(QTest::qWaitForWindowExposed(&text));
        PixelCounts counts{};
        counts[3] = 64;
        counts[7] = 20;
        text.showCounts(counts);
        const QString expected =
            QStringLiteral("画素数 84　最小 3　最大 7　平均 3.952　標準偏差 1.704\n"
                           "中央値 3　最頻値 3　1%点 3　5%点 3　25%点 3　75%点 3　95%点 7　99%点 7");
        QCOMPARE(text.text(), expected);
        QVERIFY(text.textInteractionFlags() & Qt::TextSelectableByMouse);
        QApplication::clipboard()->clear();
        QTest::keyClick(&text, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), expected);
        text.showCounts(PixelCounts{});
        QCOMPARE(text.text(), QStringLiteral("画素数 0: 画素がないため、統計はありません。"));
    }
};

QTEST_MAIN(WidgetsTest)
#include "widgets_test.moc"
