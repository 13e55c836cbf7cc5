#include "platform/posix_files.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

    bool isReadOnly(const struct stat& st) { return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

    // Why an existing name may not be replaced, by what it holds; 0 for a writable regular file
    // (which may still be in another process's hands).
    int holderOf(const struct stat& st)
    {
        if (S_ISDIR(st.st_mode))
            return EISDIR;
        if (!S_ISREG(st.st_mode))
            return fileerr::kNotRegular;
        return isReadOnly(st) ? fileerr::kReadOnly : 0;
    }

    // 0 once locked, or why not: held by another process, or the system's errno.
    int lock(int fd, int how)
    {
        int r;
        do
            r = ::flock(fd, how | LOCK_NB);
        while (r != 0 && errno == EINTR);
        if (r == 0)
            return 0;
        return errno == EWOULDBLOCK ? fileerr::kInUse : errno;
    }
    int lockExclusive(int fd) { return lock(fd, LOCK_EX); }

    // Another process may unlink and recreate a name between our open and our lock; the lock is
    // only worth something while the name still leads to the file we hold.
    bool pathStillNames(const std::string& path, int fd)
    {
        struct stat byPath = {};
        struct stat byFd = {};
        return ::stat(path.c_str(), &byPath) == 0 && ::fstat(fd, &byFd) == 0 && byPath.st_dev == byFd.st_dev
            && byPath.st_ino == byFd.st_ino;
    }

    FileId idOf(const struct stat& st)
    {
        return { static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino) };
    }

    // The regular file at `path` (lstat has seen one), opened and locked while the path still
    // names it: ours to delete or replace, and no other process's until the handle closes.
    // Invalid when another process holds it.
    FileHandle lockEarlier(const std::string& path, bool checkName = true)
    {
        FileHandle probe(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
        if (!probe || lockExclusive(probe.fd()) != 0 || (checkName && !pathStillNames(path, probe.fd())))
            return {};
        return probe;
    }

    constexpr std::string_view kTempPrefix = ".velmora-", kTempSuffix = ".tmp";
    constexpr std::size_t kTempDigits = 16;

    // Read once: a system call for every output would be one of the few each output needs.
    long processId()
    {
        static const long id = static_cast<long>(::getpid());
        return id;
    }

    // The mark of process `id` in a folder: a name of the temporary kind whose digits are all 0,
    // which no temporary file takes (tempName() never gives them).
    std::string markName(std::string_view id)
    {
        return std::string(kTempPrefix).append(id).append("-").append(kTempDigits, '0').append(kTempSuffix);
    }

    std::string tempName()
    {
        // Unique within the process by the counter, and across processes by the id and a
        // random start; O_EXCL catches what is left.
        static std::atomic<std::uint64_t> counter{ (std::uint64_t(std::random_device{}()) << 32)
                                                   ^ std::random_device{}() };
        std::uint64_t z = counter.fetch_add(0x9E3779B97F4A7C15u, std::memory_order_relaxed);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u; // splitmix64: neighbouring names look unrelated
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        z ^= z >> 31;
        z += z == 0; // all 0 is the folder's mark
        char name[64];
        std::snprintf(name, sizeof name, ".velmora-%ld-%016llx.tmp", processId(), static_cast<unsigned long long>(z));
        return name;
    }

} // namespace

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept
{
    if (this != &other) {
        close();
        m_fd = other.release();
    }
    return *this;
}

void FileHandle::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool isTempName(std::string_view name)
{
    if (!name.starts_with(kTempPrefix) || !name.ends_with(kTempSuffix))
        return false;
    name.remove_prefix(kTempPrefix.size());
    name.remove_suffix(kTempSuffix.size());
    const std::size_t dash = name.find('-');
    if (dash == 0 || dash == std::string_view::npos || name.size() - dash - 1 != kTempDigits)
        return false;
    const auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    const auto isHex = [&](char c) { return isDigit(c) || (c >= 'a' && c <= 'f'); };
    return std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(dash), isDigit)
        && std::all_of(name.begin() + static_cast<std::ptrdiff_t>(dash) + 1, name.end(), isHex);
}

FileStatus writeWhole(FilePort& files, const std::string& path, std::span<const std::uint8_t> data)
{
    files.removeLeftovers(folderOf(path));
    TempFile temp = files.createTemp(path);
    if (!temp)
        return { temp.error };
    if (const FileStatus written = files.write(temp.file, data); !written) {
        files.discard(temp);
        return written;
    }
    if (files.publish(temp, path, {}) != Publish::Done)
        return { temp.error };
    return {};
}

std::string currentFolder()
{
    std::string buffer(1024, '\0');
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
            buffer.resize(std::strlen(buffer.c_str()));
            return buffer;
        }
        if (errno != ERANGE)
            return ".";
        buffer.resize(buffer.size() * 2);
    }
}

std::string folderOf(std::string_view path)
{
    const std::size_t slash = path.rfind(kPathSeparator);
    if (slash == std::string_view::npos)
        return {};
    return std::string(path.substr(0, slash == 0 ? 1 : slash));
}

std::string joinOutputPath(std::string_view dir, std::string_view name)
{
    std::string path;
    if (!dir.empty()) {
        path.reserve(dir.size() + 1 + name.size());
        path.append(dir);
        path.push_back(kPathSeparator);
    }
    path.append(name);
    return path;
}

void PosixFiles::remove(const std::string& path)
{
    // Looked at before it is opened: opening a device or a pipe can have effects of its own.
    struct stat st = {};
    if (::lstat(path.c_str(), &st) != 0)
        return;
    if (S_ISLNK(st.st_mode)) {
        ::unlink(path.c_str());
        return;
    }
    // Root may delete anything, so the read-only rule has to be ours: a file without write bits
    // is kept whoever runs the program.
    if (!S_ISREG(st.st_mode) || isReadOnly(st))
        return;
    // In use by another process, it stays, and the create that follows fails.
    if (const FileHandle held = lockEarlier(path))
        ::unlink(path.c_str());
}

FileResult<FileHandle> PosixFiles::createNew(const std::string& path)
{
    FileHandle file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
    if (!file)
        return FileResult<FileHandle>::failure(errno);
    if (const int error = lockExclusive(file.fd()))
        return FileResult<FileHandle>::failure(error);
    // O_EXCL made this file under this name; if another process deleted it before our lock
    // took, it has no name left, and what we wrote would be lost unseen.
    struct stat st = {};
    if (::fstat(file.fd(), &st) != 0)
        return FileResult<FileHandle>::failure(errno);
    if (st.st_nlink == 0)
        return FileResult<FileHandle>::failure(fileerr::kReplaced);
    return file;
}

FileResult<FileHandle> PosixFiles::openAlways(const std::string& path)
{
    FileHandle file(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666));
    if (!file)
        return FileResult<FileHandle>::failure(errno);
    struct stat st = {};
    if (::fstat(file.fd(), &st) != 0)
        return FileResult<FileHandle>::failure(errno);
    if (!S_ISREG(st.st_mode))
        return FileResult<FileHandle>::failure(fileerr::kNotRegular);
    if (isReadOnly(st))
        return FileResult<FileHandle>::failure(fileerr::kReadOnly);
    if (const int error = lockExclusive(file.fd()))
        return FileResult<FileHandle>::failure(error);
    if (!pathStillNames(path, file.fd()))
        return FileResult<FileHandle>::failure(fileerr::kReplaced);
    if (::ftruncate(file.fd(), 0) != 0)
        return FileResult<FileHandle>::failure(errno);
    return file;
}

FileResult<FileHandle> PosixFiles::openRead(const std::string& path)
{
    // O_NONBLOCK: opening a FIFO must not hang the run; it is refused below like any non-file.
    FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file)
        return FileResult<FileHandle>::failure(errno);
    struct stat st = {};
    if (::fstat(file.fd(), &st) != 0)
        return FileResult<FileHandle>::failure(errno);
    if (!S_ISREG(st.st_mode))
        return FileResult<FileHandle>::failure(S_ISDIR(st.st_mode) ? EISDIR : fileerr::kNotRegular);
    // Shared: any number of runs may read one input or one template at once, while a writer's
    // exclusive lock still keeps them off a file being written, and theirs keeps it from
    // deleting or replacing a file being read.
    if (const int error = lock(file.fd(), LOCK_SH))
        return FileResult<FileHandle>::failure(error);
    return file;
}

FileResult<std::uint64_t> PosixFiles::size(const FileHandle& file)
{
    struct stat st = {};
    if (::fstat(file.fd(), &st) != 0)
        return FileResult<std::uint64_t>::failure(errno);
    return static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0));
}

FileStatus PosixFiles::readAt(const FileHandle& file, std::uint64_t offset, std::span<std::uint8_t> into)
{
    std::size_t done = 0;
    while (done < into.size()) {
        ssize_t n = ::pread(file.fd(), into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return { errno };
        if (n == 0)
            return { fileerr::kEndedEarly };
        done += static_cast<std::size_t>(n);
    }
    return {};
}

FileStatus PosixFiles::write(const FileHandle& file, std::span<const std::uint8_t> data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(file.fd(), data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A short write that cannot go on is a failure, never a success.
        if (n < 0)
            return { errno };
        if (n == 0)
            return { ENOSPC };
        done += static_cast<std::size_t>(n);
    }
    return {};
}

std::optional<FileId> PosixFiles::identify(const FileHandle& file)
{
    struct stat st = {};
    if (::fstat(file.fd(), &st) != 0)
        return std::nullopt;
    return idOf(st);
}

std::optional<FileId> PosixFiles::identify(const std::string& path)
{
    struct stat st = {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return idOf(st);
}

FileStatus PosixFiles::mayReplace(const std::string& path)
{
    struct stat st = {};
    if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode))
        return {};
    if (const int holder = holderOf(st))
        return { holder };
    return lockEarlier(path) ? FileStatus{} : FileStatus{ fileerr::kInUse };
}

PosixFiles::~PosixFiles() { dropMarks(true); }

bool PosixFiles::takeMarked(const std::string& folder)
{
    const std::lock_guard hold(m_marksLock);
    for (FolderMark& mark : m_marks) {
        if (mark.folder == folder && !mark.released) {
            ++mark.temps;
            return true;
        }
    }
    return false;
}

void PosixFiles::tempGone(const TempFile& temp)
{
    if (temp.marked)
        untakeMarked(folderOf(temp.path));
}

void PosixFiles::untakeMarked(const std::string& folder)
{
    const std::lock_guard hold(m_marksLock);
    for (FolderMark& mark : m_marks)
        if (mark.folder == folder && mark.temps > 0)
            --mark.temps;
    dropMarks(false);
}

void PosixFiles::dropMarks(bool all)
{
    // Deleted while still locked, as a temporary file is: no clean-up meets it half gone.
    std::erase_if(m_marks, [all](const FolderMark& mark) {
        if (!all && !(mark.released && mark.temps == 0))
            return false;
        ::unlink(mark.path.c_str());
        return true;
    });
}

void PosixFiles::markFolder(const std::string& folder)
{
    const std::lock_guard hold(m_marksLock);
    for (FolderMark& mark : m_marks) {
        if (mark.folder == folder) {
            mark.released = false;
            return;
        }
    }
    const std::string path = joinOutputPath(folder, markName(std::to_string(processId())));
    for (int attempt = 0; attempt < 4; ++attempt) {
        FileHandle file(::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666));
        // Without the mark every temporary file is locked on its own, as it always may be: the
        // mark of another PosixFiles of this process, or a clean-up looking at it just now.
        struct stat st = {};
        if (!file || lockExclusive(file.fd()) != 0 || ::fstat(file.fd(), &st) != 0)
            return;
        // A clean-up took it for a dead process's between our open and our lock, and deleted it.
        if (st.st_nlink == 0)
            continue;
        m_marks.push_back({ folder, path, std::move(file) });
        return;
    }
}

void PosixFiles::releaseFolders()
{
    const std::lock_guard hold(m_marksLock);
    for (FolderMark& mark : m_marks)
        mark.released = true;
    dropMarks(false);
}

TempFile PosixFiles::createTemp(const std::string& finalPath)
{
    const std::string folder = folderOf(finalPath);
    TempFile made;
    made.marked = takeMarked(folder);
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string path = joinOutputPath(folder, tempName());
        // 0666 like any output: the umask decides, and the rename keeps the mode. Open for
        // reading too: a decoded input's rows are read back from one (engine/input/decoded_input.h).
        FileHandle file(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
        if (!file) {
            if (errno == EEXIST)
                continue;
            made.error = errno;
            break;
        }
        // Under the folder's mark no clean-up takes it. Without, between the create and the
        // lock another run's clean-up may take the new file for a leftover and delete it: then
        // it has no name left, and another is tried.
        struct stat st = {};
        if (!made.marked && (lockExclusive(file.fd()) != 0 || ::fstat(file.fd(), &st) != 0 || st.st_nlink == 0))
            continue;
        made.file = std::move(file);
        made.path = std::move(path);
        return made;
    }
    if (made.error == 0)
        made.error = EEXIST;
    if (made.marked)
        untakeMarked(folder);
    made.marked = false;
    return made;
}

Publish PosixFiles::publish(TempFile& temp, const std::string& finalPath, std::span<const FileId> keep)
{
    // Not Done: why is recorded before the temporary file goes, whose delete may set errno.
    const auto give = [&](Publish outcome, int why = 0) {
        if (outcome == Publish::Done) {
            temp.file.close();
            tempGone(temp);
            temp.marked = false;
            temp.path.clear();
            if (m_syncToDisk) {
                std::string folder = folderOf(finalPath);
                if (std::find(m_renamedInto.begin(), m_renamedInto.end(), folder) == m_renamedInto.end())
                    m_renamedInto.push_back(std::move(folder));
            }
        } else {
            discard(temp);
            temp.error = why;
        }
        return outcome;
    };
    const auto kept = [&](const struct stat& st) {
        return std::find(keep.begin(), keep.end(), idOf(st)) != keep.end();
    };
    // A name of this kind would be taken for a leftover and deleted by the next run.
    if (isTempName(std::string_view(finalPath).substr(finalPath.rfind(kPathSeparator) + 1)))
        return give(Publish::Taken, fileerr::kTempName);
    if (m_syncToDisk && ::fsync(temp.file.fd()) != 0)
        return give(Publish::Failed, errno);
    // A free name is taken in one call that also fails when the name was taken meanwhile. Over
    // an earlier run nearly every name is taken: once one is, that call, bound to fail, is left
    // out until a name is free again.
    if (!m_namesTaken) {
        if (::renameat2(AT_FDCWD, temp.path.c_str(), AT_FDCWD, finalPath.c_str(), RENAME_NOREPLACE) == 0)
            return give(Publish::Done);
        if (errno != EEXIST && errno != EINVAL && errno != ENOSYS) // a file system or kernel without it
            return give(Publish::Failed, errno);
    }

    // A rename would replace anything: what the name holds is looked at first, by the rules of
    // remove(). The earlier file stays locked until the rename is done. Unlike a delete, the
    // rename needs no check that the name still leads to the file locked: had another process
    // put its output there meanwhile, the name would hold a whole output either way.
    FileHandle earlier;
    struct stat st = {};
    m_namesTaken = ::lstat(finalPath.c_str(), &st) == 0;
    if (m_namesTaken) {
        if (S_ISLNK(st.st_mode)) {
            // The rename replaces the link, not what it leads to; but a link to an input names
            // that input as the output, and is refused as such.
            struct stat target = {};
            if (::stat(finalPath.c_str(), &target) == 0 && kept(target))
                return give(Publish::Kept, fileerr::kIsInput);
        } else if (!S_ISREG(st.st_mode)) {
            return give(Publish::Taken, holderOf(st));
        } else if (kept(st)) {
            return give(Publish::Kept, fileerr::kIsInput);
        } else if (const int holder = holderOf(st)) {
            return give(Publish::Taken, holder);
        } else if (!(earlier = lockEarlier(finalPath, false))) {
            return give(Publish::Taken, fileerr::kInUse);
        }
    }
    if (::rename(temp.path.c_str(), finalPath.c_str()) != 0)
        return give(Publish::Failed, errno);
    return give(Publish::Done);
}

void PosixFiles::discard(TempFile& temp)
{
    // Deleted while still locked: no clean-up of another run can meet it half gone.
    if (!temp.path.empty())
        ::unlink(temp.path.c_str());
    temp.file.close();
    tempGone(temp);
    temp.marked = false;
    temp.path.clear();
}

void PosixFiles::removeLeftovers(const std::string& folder)
{
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr)
        return;
    while (const dirent* entry = ::readdir(dir)) {
        if (!isTempName(entry->d_name))
            continue;
        const std::string_view name = entry->d_name;
        const std::string path = joinOutputPath(folder, name);
        struct stat st = {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        // A live process holds its temporary file locked, or the folder's mark under its id; a
        // dead one's locks went with it. The mark itself is judged by its own lock.
        const std::string mark = joinOutputPath(
            folder, markName(name.substr(kTempPrefix.size(), name.find('-', kTempPrefix.size()) - kTempPrefix.size())));
        if (mark != path && ::lstat(mark.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            const FileHandle probe(::open(mark.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
            if (probe && lockExclusive(probe.fd()) == fileerr::kInUse)
                continue;
        }
        if (const FileHandle held = lockEarlier(path))
            ::unlink(path.c_str());
    }
    ::closedir(dir);
}

std::optional<PosixFiles::FolderFailure> PosixFiles::syncFolders()
{
    std::optional<FolderFailure> failedFolder;
    for (const std::string& folder : m_renamedInto) {
        FileHandle dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if ((!dir || ::fsync(dir.fd()) != 0) && !failedFolder)
            failedFolder = FolderFailure{ folder, errno };
    }
    m_renamedInto.clear();
    return failedFolder;
}

NameLock NameLock::take(const std::string& path)
{
    // FNV-1a over the name as given to the folder: one lock file per final name.
    const std::string_view name = std::string_view(path).substr(path.rfind(kPathSeparator) + 1);
    std::uint64_t digest = 0xcbf29ce484222325u;
    for (const char c : name)
        digest = (digest ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
    char lockName[64];
    std::snprintf(lockName, sizeof lockName, ".velmora-0-%016llx.tmp", static_cast<unsigned long long>(digest));
    NameLock held;
    held.m_path = joinOutputPath(folderOf(path), lockName);
    for (int attempt = 0; attempt < 16; ++attempt) {
        FileHandle file(::open(held.m_path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0666));
        if (!file) {
            held.m_error = errno;
            return held;
        }
        if (const int error = lockExclusive(file.fd())) {
            held.m_error = error;
            return held;
        }
        // Its holder deleted it between our open and our lock, done with the name: try anew.
        if (pathStillNames(held.m_path, file.fd())) {
            held.m_file = std::move(file);
            return held;
        }
    }
    held.m_error = fileerr::kInUse;
    return held;
}

NameLock::~NameLock()
{
    // Deleted while still held, so that no other process meets it half gone.
    if (m_file)
        ::unlink(m_path.c_str());
}

} // namespace velmora
