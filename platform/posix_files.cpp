#include "platform/posix_files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

    bool isReadOnly(const struct stat& st) { return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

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

std::string reasonText(int error)
{
    switch (error) {
    case 0:
        return "No reason given";
    case fileerr::kReadOnly:
        return "Read-only file";
    case fileerr::kInUse:
        return "In use by another process";
    case fileerr::kNotRegular:
        return "Not a regular file";
    case fileerr::kEndedEarly:
        return "The file ended before its size";
    case fileerr::kReplaced:
        return "Replaced by another process meanwhile";
    case fileerr::kTooLarge:
        return "File of 4 GiB or more";
    case ENOSPC:
    case EFBIG:
    case EDQUOT:
        return "Disk full";
    }
    // The English text whatever the locale, as the rest of the detail line.
    if (const char* text = ::strerrordesc_np(error))
        return text;
    return "Error " + std::to_string(error);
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
    FileHandle probe(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!probe || lockExclusive(probe.fd()) != 0 || !pathStillNames(path, probe.fd()))
        return; // in use by another process: it stays, and the create that follows fails
    ::unlink(path.c_str());
}

FileHandle PosixFiles::createNew(const std::string& path)
{
    FileHandle file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666));
    if (!file)
        return failed<FileHandle>(errno);
    if (const int error = lockExclusive(file.fd()))
        return failed<FileHandle>(error);
    // O_EXCL made this file under this name; if another process deleted it before our lock
    // took, it has no name left, and what we wrote would be lost unseen.
    struct stat st = {};
    if (::fstat(file.fd(), &st) != 0)
        return failed<FileHandle>(errno);
    if (st.st_nlink == 0)
        return failed<FileHandle>(fileerr::kReplaced);
    return file;
}

FileHandle PosixFiles::openAlways(const std::string& path)
{
    FileHandle file(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666));
    if (!file)
        return failed<FileHandle>(errno);
    struct stat st = {};
    if (::fstat(file.fd(), &st) != 0)
        return failed<FileHandle>(errno);
    if (!S_ISREG(st.st_mode))
        return failed<FileHandle>(fileerr::kNotRegular);
    if (isReadOnly(st))
        return failed<FileHandle>(fileerr::kReadOnly);
    if (const int error = lockExclusive(file.fd()))
        return failed<FileHandle>(error);
    if (!pathStillNames(path, file.fd()))
        return failed<FileHandle>(fileerr::kReplaced);
    if (::ftruncate(file.fd(), 0) != 0)
        return failed<FileHandle>(errno);
    return file;
}

FileHandle PosixFiles::openRead(const std::string& path)
{
    // O_NONBLOCK: opening a FIFO must not hang the run; it is refused below like any non-file.
    FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file)
        return failed<FileHandle>(errno);
    struct stat st = {};
    if (::fstat(file.fd(), &st) != 0)
        return failed<FileHandle>(errno);
    if (!S_ISREG(st.st_mode))
        return failed<FileHandle>(S_ISDIR(st.st_mode) ? EISDIR : fileerr::kNotRegular);
    // Shared: any number of runs may read one input or one template at once, while a writer's
    // exclusive lock still keeps them off a file being written, and theirs keeps it from
    // deleting or replacing a file being read.
    if (const int error = lock(file.fd(), LOCK_SH))
        return failed<FileHandle>(error);
    return file;
}

std::optional<std::uint64_t> PosixFiles::size(const FileHandle& file)
{
    struct stat st = {};
    if (::fstat(file.fd(), &st) != 0)
        return failed<std::optional<std::uint64_t>>(errno);
    return static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0));
}

bool PosixFiles::readAt(const FileHandle& file, std::uint64_t offset, std::span<std::uint8_t> into)
{
    std::size_t done = 0;
    while (done < into.size()) {
        ssize_t n = ::pread(file.fd(), into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return failed(errno);
        if (n == 0)
            return failed(fileerr::kEndedEarly);
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool PosixFiles::write(const FileHandle& file, std::span<const std::uint8_t> data)
{
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(file.fd(), data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A short write that cannot go on is a failure, never a success.
        if (n < 0)
            return failed(errno);
        if (n == 0)
            return failed(ENOSPC);
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<FileId> PosixFiles::identify(const FileHandle& file)
{
    struct stat st = {};
    if (::fstat(file.fd(), &st) != 0)
        return failed<std::optional<FileId>>(errno);
    return idOf(st);
}

std::optional<FileId> PosixFiles::identify(const std::string& path)
{
    struct stat st = {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return idOf(st);
}

} // namespace velmora
