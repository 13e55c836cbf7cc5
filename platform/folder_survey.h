#pragma once

#include "platform/ports.h"

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace velmora {

// What an output's name stands for now, as the output rules see it.
enum class NameKind {
    Free,         // nothing bears the name, and its folder takes new files
    File,         // a regular file the run may replace
    ReadOnlyFile, // a regular file without write bits: kept, for root too
    Link,         // a symbolic link: removed and replaced by the output
    Other,        // a folder, device or pipe: kept, so the output cannot be made
    NoFolder,     // the folder is missing, no folder, or closed to us
};

struct NameState
{
    NameKind kind = NameKind::Free;
    std::uint64_t size = 0;   // of a file that bears the name
    std::optional<FileId> id; // of what the name leads to, links followed
    int folderError = 0;      // NoFolder: why, as an errno value
};

struct FolderSpace
{
    std::uint64_t freeBytes = 0;  // for an unprivileged writer
    std::uint64_t blockSize = 1;  // what a file's size is rounded up to
    std::uint64_t freeInodes = 0; // files that can still be made
};

// Looks at output names without touching them. Each folder is listed once and its names kept,
// so a million names in one folder cost a million lookups in memory, not a million system calls;
// only names that are taken are looked at one by one.
class FolderSurvey
{
public:
    NameState look(const std::string& path);
    // The free room in the folder holding `dir`, or nothing when the system cannot say.
    static std::optional<FolderSpace> space(const std::string& dir);

private:
    struct Folder
    {
        bool open = false;
        int error = 0; // why not open
        std::unordered_set<std::string> names;
    };
    Folder& folder(const std::string& dir);

    std::unordered_map<std::string, Folder> m_folders;
    std::string m_lastDir;
    Folder* m_last = nullptr;
};

} // namespace velmora
