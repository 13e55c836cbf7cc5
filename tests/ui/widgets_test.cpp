// The window's own widgets: the file list, the folder list, the drive and filter selectors and
// the graph picture, each on its own.

#include "engine/histogram.h"
#include "engine/working_state.h"
#include "ui/file_list.h"
#include "ui/filter_selector.h"
#include "ui/folder_list.h"
#include "ui/graph_picture.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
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

namespace {

void touch(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        qFatal("cannot make %s", qPrintable(path));
}

QStringList entries(const QListWidget& list)
{
    QStringList out;
    for (int i = 0; i < list.count(); ++i)
        out << list.item(i)->text();
    return out;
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
        QCOMPARE(picture.savePng(tmp.filePath("none/graph.png")), QString("No such file or directory"));
        // Written as every output: no temporary file stays, and a read-only earlier file is kept,
        // also for root.
        QCOMPARE(QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden), QStringList{ "graph.png" });
        QFile kept(tmp.filePath("kept.png"));
        QVERIFY(kept.open(QIODevice::WriteOnly));
        kept.write("old");
        kept.close();
        QVERIFY(kept.setPermissions(QFileDevice::ReadOwner));
        QCOMPARE(picture.savePng(kept.fileName()), QString("Read-only file"));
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
        QTest::newRow("FirstColumn") << 0 << QStringLiteral("値: 0\n画素数: 5");
        QTest::newRow("SecondColumnOfTen") << 21 << QStringLiteral("値: 10\n画素数: 1,234,567");
        QTest::newRow("NoPixels") << 40 << QStringLiteral("値: 20\n画素数: 0");
        QTest::newRow("Largest") << 511 << QStringLiteral("値: 255\n画素数: 18,446,744,073,709,551,615");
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
        counts[255] = UINT64_MAX;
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
        QCOMPARE(picture.readoutAt(14), QStringLiteral("値: 7\n画素数: 64"));

        choose(Qt::Key_L);
        QCOMPARE(checked, (QList<bool>{ false, true }));
        QCOMPARE(picture.scale(), GraphScale::Divisor);
        QCOMPARE(rows(6), 32);
        QCOMPARE(rows(14), 32);
    }
};

QTEST_MAIN(WidgetsTest)
#include "widgets_test.moc"
