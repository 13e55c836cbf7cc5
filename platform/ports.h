#pragma once

#include "platform/bytes.h"
#include "platform/messages.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace velmora {

// Who a message box belongs to. A box owned by the main window blocks it; a box without owner
// leaves the window usable while the engine waits for it.
enum class Owner { MainWindow, None };

struct MessagePort
{
    virtual ~MessagePort() = default;
    // Returns once the user has dismissed the message. A detail that is not empty is one more
    // line under the text: the file the message is about and what is wrong with it.
    // The text is given by its id and shown as msg::text() gives it; the caption is shown as it is.
    virtual void show(MessageId id, std::string_view caption, Owner owner, std::string_view detail) = 0;
    void show(MessageId id, std::string_view caption, Owner owner) { show(id, caption, owner, {}); }
};

// An open file descriptor that closes itself, releasing its lock with it.
class FileHandle
{
public:
    FileHandle() = default;
    explicit FileHandle(int fd) : m_fd(fd) { }
    FileHandle(FileHandle&& other) noexcept : m_fd(other.release()) { }
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() { close(); }

    explicit operator bool() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    int release()
    {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void close();

private:
    int m_fd = -1;
};

// A file's identity on this system: the same file under any name has the same id.
struct FileId
{
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileId&) const = default;
};

// Reasons a file operation fails that the system has no errno for; errno values are positive.
namespace fileerr {
    inline constexpr int kReadOnly = -1;   // no write bit: kept, for root too
    inline constexpr int kInUse = -2;      // held under lock by another process
    inline constexpr int kNotRegular = -3; // a folder, device or pipe where a file is wanted
    inline constexpr int kEndedEarly = -4; // the file ended before the size it had
    inline constexpr int kReplaced = -5;   // another process took the name meanwhile
    inline constexpr int kTooLarge = -6;   // 4 GiB or more: sizes are 32 bits
    inline constexpr int kIsInput = -7;    // an output's name leads to an input of the run
    inline constexpr int kTempName = -8;   // a name of the kind Velmora gives its temporary files
    inline constexpr int kChanged = -9;    // the file no longer reads as it did when it was checked
} // namespace fileerr

// How a file call ended: done, or why not (an errno value or a fileerr reason). The reason
// travels with the call that had it, so a failure is told with its own cause, whatever other
// calls, on this thread or another, did since.
struct FileStatus
{
    int error = 0;
    explicit operator bool() const { return error == 0; }
};

// A file call's result, or why there is none.
template <class T> struct FileResult
{
    T value{};
    int error = 0;

    FileResult() = default;
    FileResult(T v) : value(std::move(v)) { }
    static FileResult failure(int why)
    {
        FileResult r;
        r.error = why;
        return r;
    }
    explicit operator bool() const { return error == 0; }
    T& operator*() { return value; }
    const T& operator*() const { return value; }
    T* operator->() { return &value; }
    const T* operator->() const { return &value; }
    // A handle knows itself whether it is open: where the reason is not wanted, the result
    // gives its handle up.
    operator T() && requires std::is_same_v<T, FileHandle> { return std::move(value); }
};

// A file being written under a hidden temporary name in the folder of the output it is to
// become, held under lock while open. The name is Velmora's alone (isTempName()): no output
// can have it, and a run that finds one nobody holds knows it for a killed run's leftover.
struct TempFile
{
    FileHandle file;
    std::string path;
    // Why createTemp() made none, or why publish() did not give it its name.
    int error = 0;
    // Made in a folder the process holds marked (FilePort::markFolder()): it has no lock of its
    // own, and the mark stays until it is gone.
    bool marked = false;
    explicit operator bool() const { return static_cast<bool>(file); }
};

// How giving a finished temporary file its final name ended.
enum class Publish {
    Done,
    Kept,   // the name leads to one of the files to keep (an input of the run): left alone
    Taken,  // the name holds a read-only file, one held by another process, or no regular file
    Failed, // the system refused the rename or the flush to disk
};

// The file operations the engine needs. A file open for writing is held under an exclusive lock,
// a file open for reading under a shared one: two Velmora processes never write one file at once,
// nor write a file another reads, while any number may read one file together.
struct FilePort
{
    virtual ~FilePort() = default;
    // Deletes the file at path; the outcome is not reported. A read-only file (no write bit in
    // its mode) and a file another process holds open through this layer are left in place.
    virtual void remove(const std::string& path) = 0;
    // Creates path anew for writing; no handle when a file of that name exists or the file
    // cannot be made.
    virtual FileResult<FileHandle> createNew(const std::string& path) = 0;
    // Opens path for writing from its first byte, creating it when missing and truncating it when
    // not; no handle when it is read-only, in use or cannot be made.
    virtual FileResult<FileHandle> openAlways(const std::string& path) = 0;
    // Opens an existing regular file for reading; no handle when it cannot be or when a writer
    // holds it.
    virtual FileResult<FileHandle> openRead(const std::string& path) = 0;
    virtual FileResult<std::uint64_t> size(const FileHandle& file) = 0;
    // Fills `into` from byte `offset` of the file: a failure unless every byte was read. Two
    // threads may read one file at once, each at its own offsets.
    virtual FileStatus readAt(const FileHandle& file, std::uint64_t offset, std::span<std::uint8_t> into) = 0;
    FileStatus readAll(const FileHandle& file, std::span<std::uint8_t> into) { return readAt(file, 0, into); }
    // Appends all of `data` at the file's position: a failure unless every byte was stored.
    virtual FileStatus write(const FileHandle& file, std::span<const std::uint8_t> data) = 0;
    virtual std::optional<FileId> identify(const FileHandle& file) = 0;
    // The identity of the file a path names now, or nothing when it names none.
    virtual std::optional<FileId> identify(const std::string& path) = 0;

    // Whether publish() could give a file the name `path` now: yes when it names nothing, or a
    // file that remove() would delete; else the reason says what holds the name.
    virtual FileStatus mayReplace(const std::string& path) = 0;
    // Creates an empty temporary file in the folder `finalPath` lies in; an invalid one, its
    // error saying why, when that folder takes no new file.
    virtual TempFile createTemp(const std::string& finalPath) = 0;
    // Gives the temporary file the name `finalPath`, in one step: that name leads to the earlier
    // file or to the whole new one, never to neither or a part. An earlier file is replaced only
    // when remove() would delete it and it is none of `keep`. The temporary file is gone
    // afterwards, renamed or, when not Done, deleted. When not Done, temp.error says why: what
    // holds the name (kIsInput, kReadOnly, kInUse, EISDIR, kNotRegular, kTempName) or the
    // system's reason for the failed rename or flush.
    virtual Publish publish(TempFile& temp, const std::string& finalPath, std::span<const FileId> keep) = 0;
    // Closes and deletes a temporary file: what it held is abandoned.
    virtual void discard(TempFile& temp) = 0;
    // Deletes the temporary files in `folder` that no live process holds: a killed run's.
    virtual void removeLeftovers(const std::string& folder) = 0;
    // Marks `folder` as one this process writes many outputs into, until releaseFolders(): one
    // held file there tells every clean-up that this process's temporary files are alive, so
    // each of them needs no lock of its own. Without the mark each is locked, which is always
    // safe; the mark only spares a lock and a check for every output.
    virtual void markFolder(const std::string& /*folder*/) { }
    // Gives up the marks, each once the last temporary file made under it is gone.
    virtual void releaseFolders() { }
};

// Writes `data` as the whole file `path` by way of a temporary file in its folder, which
// publish() names (keeping no file): the failed step's reason when one fails, the earlier file left as
// it was. Leftovers of killed runs in that folder are deleted first.
FileStatus writeWhole(FilePort& files, const std::string& path, std::span<const std::uint8_t> data);

// Whether `name` (a file name without folder) is one that createTemp() gives: hidden,
// ".velmora-", the process id, "-", 16 hexadecimal digits, ".tmp".
bool isTempName(std::string_view name);

// The folder text of a path built by joinOutputPath(): everything before its last separator,
// "/" for a file in the root, empty (the current folder) when it has none.
std::string folderOf(std::string_view path);

// The output path rule: the folder text, one separator and the name; the bare name when the
// folder text is empty. Nothing is trimmed, so a folder ending in the separator gives two.
inline constexpr char kPathSeparator = '/';
std::string joinOutputPath(std::string_view dir, std::string_view name);

} // namespace velmora
