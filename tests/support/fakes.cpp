/*
 * Creates a uniquely named folder under the system's temporary directory, lists its entries in
 * sorted order and deletes the whole tree on destruction.
 */
#include "tests/support/fakes.h"

#include <algorithm>
#include <stdexcept>
#include <stdlib.h>

namespace velmora::test {

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "velmora-test-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so pattern holds the real name only once the call has
    // succeeded.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir()
{
    // Errors land in ec, because an exception leaving a destructor would end the test program.
    std::error_code ec;
    // Tests leave read-only files and folders behind; give the owner its rights back first.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ec);
    std::filesystem::remove_all(m_path, ec);
}

std::vector<std::string> TempDir::names() const
{
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(m_path))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace velmora::test
