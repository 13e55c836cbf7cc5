// The window started as the desktop starts it for Open With: files on its command line.

#include "platform/messages.h"
#include "tests/support/bmp_builder.h"
#include "ui/command_line.h"
#include "ui/file_list.h"
#include "ui/folder_list.h"
#include "ui_test_support.h"

#include <QDir>
#include <QLineEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <set>

using namespace velmora;
using namespace velmora::uitest;
using velmora::test::makeBmp24;
using velmora::test::makeTemplate;
using velmora::test::readFile;
using velmora::test::writeFile;

namespace {

std::string encoded(const QString& path) { return QFile::encodeName(path).toStdString(); }

} // namespace

class CommandLineTest : public QObject, protected WindowFixture
{
    Q_OBJECT

private:
    // Opens the window as main() does on `arguments` (the program name first).
    void start(const QStringList& arguments)
    {
        quietOffscreenNotices();
        m_form = openMainWindow(filesFromCommandLine(arguments));
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
    }

private slots:
    void init() { m_folder = std::make_unique<StartFolder>(); }
    void cleanup() { closeAll(); }

    // Two files, one named relative to the current folder and one whole, in another folder:
    // the window starts there with exactly those two selected, and Execute converts just them.
    void twoFilesOpenTheirFolderWithThemSelected()
    {
        const QDir root(m_folder->path());
        QVERIFY(root.mkdir("pictures"));
        const QString pictures = QDir(root.filePath("pictures")).canonicalPath();
        const auto rgb = [](std::uint8_t v) {
            return makeBmp24(3, 2, [v](int, int) { return velmora::test::Bgr{ v, v, v }; });
        };
        for (const char* name : { "a.bmp", "b.bmp", "c.bmp", "d.bmp" })
            writeFile(encoded(pictures + '/' + name), rgb(static_cast<std::uint8_t>(name[0])));
        writeFile(encoded(pictures + "/BmpHeadBase.dat"), makeTemplate());

        start({ "velmora", "pictures/d.bmp", pictures + "/b.bmp" });

        auto* files = get<FileList>("FileListBox");
        QCOMPARE(files->directory(), pictures);
        QCOMPARE(get<FolderList>("DirectoryListBox")->directory(), pictures);
        QCOMPARE(entries(*files), QStringList({ "a.bmp", "b.bmp", "c.bmp", "d.bmp" }));
        QCOMPARE(selectedRows(*files), std::set<int>({ 1, 3 }));
        QCOMPARE(files->ItemIndex(), 1);
        // Started there as if from a terminal in that folder: outputs and template follow it.
        QCOMPARE(QString::fromStdString(m_form->workingState().StartDir), pictures);
        QCOMPARE(get<QLineEdit>("Edit_Dir")->text(), pictures);

        BoxLog log(*m_form);
        QTest::mouseClick(get("Button_OK"), Qt::LeftButton);
        QCOMPARE(log.texts(), QStringList({ QString("確認|") + msg::text(MessageId::RunOver) }));
        const Bytes first = readFile(encoded(pictures + "/_output0.bmp"));
        const Bytes second = readFile(encoded(pictures + "/_output1.bmp"));
        QCOMPARE(first.size(), std::size_t(1078 + 8));
        QCOMPARE(int(first[1078]), int('b'));
        QCOMPARE(int(second[1078]), int('d'));
        QVERIFY(!QFile::exists(pictures + "/_output2.bmp"));
    }

    // Only the named files that the list shows in the first file's folder are selected; a first
    // file that does not exist still opens its folder.
    void filesElsewhereOrMissingArePassedOver()
    {
        const QDir root(m_folder->path());
        QVERIFY(root.mkdir("one") && root.mkdir("two"));
        for (const char* name : { "one/a.bmp", "one/b.bmp", "one/notes.txt", "two/a.bmp" })
            writeFile(encoded(root.filePath(name)), Bytes{ 1 });
        const QString one = QDir(root.filePath("one")).canonicalPath();

        start({ "velmora", "one/missing.bmp", "two/a.bmp", "one/notes.txt", "one/b.bmp", "one/b.bmp" });

        auto* files = get<FileList>("FileListBox");
        QCOMPARE(files->directory(), one);
        QCOMPARE(entries(*files), QStringList({ "a.bmp", "b.bmp" }));
        QCOMPARE(selectedRows(*files), std::set<int>({ 1 }));
        QCOMPARE(files->ItemIndex(), 1);
    }

    // A first file whose folder does not exist leaves the window in the current folder.
    void unreachableFolderKeepsTheCurrentOne()
    {
        writeFile(m_folder->file("a.bmp"), Bytes{ 1 });
        start({ "velmora", "gone/a.bmp", m_folder->path() + "/a.bmp" });
        auto* files = get<FileList>("FileListBox");
        QCOMPARE(files->directory(), QDir(m_folder->path()).canonicalPath());
        QCOMPARE(selectedRows(*files), std::set<int>({ 0 }));
    }

    // The copied command line's velmora-batch, by its absolute path: beside the window first, then
    // in the build tree's cli/ beside its ui/, then on PATH; the bare name only when none exists.
    void batchProgramIsFoundWhereItLies_data()
    {
        QTest::addColumn<QStringList>("placed"); // folders of a tree holding a velmora-batch; bin/ is PATH
        QTest::newRow("BesideTheWindowFirst") << QStringList{ "ui", "cli", "bin" };
        QTest::newRow("BuildTreeBeforePath") << QStringList{ "cli", "bin" };
        QTest::newRow("OnPath") << QStringList{ "bin" };
        QTest::newRow("Nowhere") << QStringList{};
    }
    void batchProgramIsFoundWhereItLies()
    {
        QFETCH(QStringList, placed);
        QTemporaryDir tree;
        for (const char* folder : { "ui", "cli", "bin" })
            QVERIFY(QDir(tree.path()).mkpath(folder));
        for (const QString& folder : placed) {
            QFile program(tree.filePath(folder + "/velmora-batch"));
            QVERIFY(program.open(QIODevice::WriteOnly));
            program.write("#!/bin/sh\n");
            program.close();
            QVERIFY(program.setPermissions(program.permissions() | QFileDevice::ExeOwner));
        }
        const QByteArray path = qgetenv("PATH");
        const auto restore = qScopeGuard([&] { qputenv("PATH", path); });
        qputenv("PATH", QFile::encodeName(tree.filePath("bin")));
        const QString found = findBatchProgram(tree.filePath("ui"));
        if (placed.isEmpty()) {
            QCOMPARE(found, QString("velmora-batch"));
        } else {
            QVERIFY2(QFileInfo(found).isAbsolute(), qPrintable(found));
            QCOMPARE(QFileInfo(found).canonicalFilePath(),
                     QFileInfo(tree.filePath(placed[0] + "/velmora-batch")).canonicalFilePath());
        }
        // The real build tree: the window in build/ui finds the velmora-batch built in build/cli.
        qputenv("PATH", "/nonexistent");
        QCOMPARE(QFileInfo(findBatchProgram(QFileInfo(VELMORA_PROGRAM).absolutePath())).canonicalFilePath(),
                 QFileInfo(VELMORA_BATCH).canonicalFilePath());
    }

    // --help and --version answer on stdout with status 0, without a display or a window.
    void helpAndVersionNeedNoDisplay_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("expected");
        QTest::newRow("--version") << "--version"
                                   << "velmora " VELMORA_VERSION "\n";
        QTest::newRow("-v") << "-v"
                            << "velmora " VELMORA_VERSION "\n";
        QTest::newRow("--help") << "--help"
                                << "Usage: ";
    }
    void helpAndVersionNeedNoDisplay()
    {
        QFETCH(QString, option);
        QFETCH(QString, expected);
        QProcess velmora;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : { "DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM" })
            env.remove(name);
        velmora.setProcessEnvironment(env);
        velmora.start(VELMORA_PROGRAM, { option, "a.bmp" });
        QVERIFY(velmora.waitForFinished(20000));
        QCOMPARE(velmora.exitStatus(), QProcess::NormalExit);
        QCOMPARE(velmora.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(velmora.readAllStandardError()), QString());
        const QString out = QString::fromUtf8(velmora.readAllStandardOutput());
        QVERIFY2(out.startsWith(expected), qPrintable(out));
        if (option == "--help")
            QVERIFY2(out.contains("[FILE...]") && out.contains("--version"), qPrintable(out));
        else
            QCOMPARE(out, expected);
    }
};

QTEST_MAIN(CommandLineTest)
#include "command_line_test.moc"
