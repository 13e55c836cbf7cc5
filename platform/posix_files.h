#pragma once

#include "platform/ports.h"

#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

// The folder current now, whatever its length: a path cut at some buffer size would name
// another folder, and the template would be looked for there. When the system cannot tell (the
// folder was removed), ".".
std::string currentFolder();

// FilePort on POSIX. Locks are flock() locks, exclusive and non-blocking.
class PosixFiles : public FilePort
{
public:
    // With syncToDisk, publish() flushes every file's bytes to the disk before it takes its
    // name, so an output survives a power cut whole or not at all; without, a rename alone
    // protects against the death of the process, which costs nothing.
    explicit PosixFiles(bool syncToDisk = false) : m_syncToDisk(syncToDisk) { }
    ~PosixFiles() override;
    PosixFiles(const PosixFiles&) = delete;
    PosixFiles& operator=(const PosixFiles&) = delete;

    void remove(const std::string& path) override;
    FileResult<FileHandle> createNew(const std::string& path) override;
    FileResult<FileHandle> openAlways(const std::string& path) override;
    FileResult<FileHandle> openRead(const std::string& path) override;
    FileResult<std::uint64_t> size(const FileHandle& file) override;
    FileStatus readAt(const FileHandle& file, std::uint64_t offset, std::span<std::uint8_t> into) override;
    FileStatus write(const FileHandle& file, std::span<const std::uint8_t> data) override;
    std::optional<FileId> identify(const FileHandle& file) override;
    std::optional<FileId> identify(const std::string& path) override;

    FileStatus mayReplace(const std::string& path) override;
    TempFile createTemp(const std::string& finalPath) override;
    Publish publish(TempFile& temp, const std::string& finalPath, std::span<const FileId> keep) override;
    void discard(TempFile& temp) override;
    void removeLeftovers(const std::string& folder) override;
    void markFolder(const std::string& folder) override;
    void releaseFolders() override;

    // With syncToDisk, flushes to the disk the folders that outputs were renamed into since the
    // last call, so that their new names survive a power cut too. The first folder that failed,
    // with why, or nothing when all went well.
    struct FolderFailure
    {
        std::string folder;
        int error = 0;
    };
    std::optional<FolderFailure> syncFolders();

private:
    bool m_syncToDisk;
    bool m_namesTaken = false; // the last name published was taken: an earlier run's outputs
    std::vector<std::string> m_renamedInto;

    // A folder marked as this process's: the mark, a file of the temporary kind named by the
    // process id alone (digits all 0), held locked while any temporary file made under it lives.
    struct FolderMark
    {
        std::string folder;
        std::string path;
        FileHandle file;
        int temps = 0;         // temporary files made under the mark and not yet gone
        bool released = false; // given up: it goes with its last temporary file
    };
    // Whether a temporary file in `folder` is made under a mark, counted as one if so.
    bool takeMarked(const std::string& folder);
    void tempGone(const TempFile& temp);
    void untakeMarked(const std::string& folder);
    void dropMarks(bool all);
    std::mutex m_marksLock; // threads of one run may make outputs at once
    std::vector<FolderMark> m_marks;
};

// Holds the name of a file this process is to write for as long as it lives, so that a second
// process given the same name refuses at its start instead of replacing the first one's file at
// its end: a hidden file beside it, held under lock, of the temporary kind (isTempName(), the
// process id 0 and a digest of the name), so a killed run's is deleted as its other leftovers.
class NameLock
{
public:
    NameLock() = default;
    // Takes the name `path`. Invalid when it cannot: error() is fileerr::kInUse when another
    // process holds it, else the system's reason (the folder missing or closed).
    static NameLock take(const std::string& path);
    NameLock(NameLock&&) = default;
    NameLock& operator=(NameLock&&) = default;
    ~NameLock();

    explicit operator bool() const { return static_cast<bool>(m_file); }
    int error() const { return m_error; }

private:
    FileHandle m_file;
    std::string m_path;
    int m_error = 0;
};

} // namespace velmora
