// velmora-batch's progress line: drawn in place on a terminal, absent from a pipe or a file
// unless asked for, and never with --quiet.

#include "tests/support/bmp_builder.h"
#include "tests/support/fakes.h"
#include "tests/support/run_batch.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace velmora::test {
namespace {

    // Runs velmora-batch with stderr (and stdout) on a pseudo-terminal `columns` wide, and
    // returns all it wrote there.
    std::string runOnTerminal(const std::string& cwd, const std::vector<std::string>& args, unsigned short columns)
    {
        winsize size = {};
        size.ws_row = 24;
        size.ws_col = columns;
        int master = -1;
        const pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
        if (child == 0) {
            if (::chdir(cwd.c_str()) != 0)
                ::_exit(127);
            std::string program = batchProgram();
            std::vector<std::string> copies = args;
            std::vector<char*> argv{ program.data() };
            for (std::string& a : copies)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        std::string seen;
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0)
                seen.append(buffer, std::size_t(n));
            else if (n < 0 && errno == EINTR)
                continue;
            else
                break; // EIO once the child has gone and the terminal closed
        }
        ::close(master);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen;
        return seen;
    }

    struct Folder
    {
        TempDir dir;
        std::vector<std::string> args{ "--mode", "tiles", "--crop-x", "8", "--crop-y", "8", "--zoom-max", "3" };

        explicit Folder(const std::string& inputName)
        {
            writeFile(dir / inputName, makeBmp8(64, 64, [](int x, int row) { return std::uint8_t(x + row); }));
            writeFile(dir / "b.bmp", makeBmp8(64, 64, [](int x, int row) { return std::uint8_t(x ^ row); }));
            args.insert(args.end(), { inputName, "b.bmp" });
        }
    };

    TEST(TerminalProgressTest, OnATerminalOneLineIsRedrawnInPlaceAndClearedBeforeTheEndMessage)
    {
        const std::string longName = "a-picture-with-a-name-far-too-long-for-the-line_0001.bmp";
        Folder f(longName);
        const std::string seen = runOnTerminal(f.dir.path(), f.args, 40);

        // The first line is drawn at once, as the first input is taken up: its place and the
        // tail of its name.
        const std::size_t first = seen.find("\r[1/2] ");
        ASSERT_NE(first, std::string::npos) << seen;
        const std::size_t end = seen.find("\033[K", first);
        ASSERT_NE(end, std::string::npos);
        const std::string line = seen.substr(first + 1, end - first - 1);
        std::size_t columns = 0;
        for (const char c : line)
            columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        EXPECT_LE(columns, 39u) << line; // fits, with the last column free
        EXPECT_TRUE(line.ends_with("_0001.bmp")) << line;
        // Erased just before the end message, so that the message starts at the left margin
        // and no part of the line is left after it.
        const std::size_t over = seen.find("実行終了");
        ASSERT_NE(over, std::string::npos) << seen;
        const std::size_t erased = seen.rfind("\r\033[K", over);
        ASSERT_NE(erased, std::string::npos) << seen;
        EXPECT_EQ(seen.find_first_of("[\n", erased + 4), seen.find('\n', over)) << seen;
    }

    TEST(TerminalProgressTest, NoneWithQuietOrOffATerminalUnlessAskedFor)
    {
        Folder f("a.bmp");
        std::vector<std::string> quiet = f.args;
        quiet.insert(quiet.begin(), "--quiet");
        EXPECT_EQ(runOnTerminal(f.dir.path(), quiet, 80).find('['), std::string::npos);

        const BatchResult piped = runBatch(f.dir.path(), f.args);
        ASSERT_EQ(piped.status, 0) << piped.err;
        EXPECT_EQ(piped.err.find('['), std::string::npos) << piped.err;

        std::vector<std::string> logged = f.args;
        logged.insert(logged.begin(), "--progress");
        const BatchResult log = runBatch(f.dir.path(), logged);
        ASSERT_EQ(log.status, 0) << log.err;
        EXPECT_TRUE(log.err.starts_with("[1/2] ")) << log.err;
        EXPECT_TRUE(log.err.substr(0, log.err.find('\n')).ends_with(" a.bmp")) << "the input in hand: " << log.err;
        EXPECT_EQ(log.err.find('\r'), std::string::npos) << "a log gets whole lines";
        EXPECT_EQ(log.err.find('\033'), std::string::npos);
    }

} // namespace
} // namespace velmora::test
