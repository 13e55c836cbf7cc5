/*
 * Tells what a path's name stands for from folder listings, and asks the file system only about
 * names that are taken. look() splits the path and gets the listing from folder(), which reads it
 * on first use and keeps it as long as the object lives. A name made after that reading is
 * therefore still reported as free. space() uses none of this state and asks the system on each
 * call.
 */
#include "platform/folder_survey.h"

#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace velmora {

FolderSurvey::Folder& FolderSurvey::folder(const std::string& dir)
{
    // The same folder as last time skips even the hash lookup. The pointer stays good while
    // folders are added, as an unordered_map does not move its elements when it grows.
    if (m_last && dir == m_lastDir)
        return *m_last;
    auto [it, made] = m_folders.try_emplace(dir);
    Folder& f = it->second;
    if (made) {
        // Root passes access() for any folder, as it passes the create the run would make.
        DIR* d = ::opendir(dir.c_str());
        if (d && ::access(dir.c_str(), W_OK | X_OK) == 0) {
            f.open = true;
            while (const dirent* e = ::readdir(d))
                f.names.emplace(e->d_name);
        } else {
            // The error is opendir()'s, or access()'s for a folder that can be listed but takes no
            // new files. It is read before closedir(), which could change errno.
            f.error = errno;
        }
        if (d)
            ::closedir(d);
    }
    m_lastDir = dir;
    m_last = &f;
    return f;
}

NameState FolderSurvey::look(const std::string& path)
{
    const std::size_t slash = path.rfind(kPathSeparator);
    // A bare name lies in the current folder. "/a" needs its own case, since cutting at the slash
    // would leave an empty folder name.
    const std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const Folder& f = folder(dir);
    if (!f.open)
        return { NameKind::NoFolder, 0, std::nullopt, f.error };
    // A path that ends in a slash has an empty name, which no listing holds, so it goes on to
    // lstat().
    if (!name.empty() && !f.names.contains(name))
        return { NameKind::Free, 0, std::nullopt };

    struct stat st = {};
    // The name was listed but may have gone since; then it is free again.
    if (::lstat(path.c_str(), &st) != 0)
        return { NameKind::Free, 0, std::nullopt };
    NameState s;
    struct stat target = {};
    // stat() follows links where lstat() above does not, so a link gets its target's id, and a
    // link that leads nowhere gets none.
    if (::stat(path.c_str(), &target) == 0)
        s.id = FileId{ static_cast<std::uint64_t>(target.st_dev), static_cast<std::uint64_t>(target.st_ino) };
    if (S_ISLNK(st.st_mode)) {
        s.kind = NameKind::Link;
    } else if (!S_ISREG(st.st_mode)) {
        s.kind = NameKind::Other;
    } else {
        // Judged by the mode bits, as root would pass an access() check: 0444 is read-only, 0644
        // is not.
        s.kind = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ? NameKind::ReadOnlyFile : NameKind::File;
        s.size = static_cast<std::uint64_t>(st.st_size);
    }
    return s;
}

std::optional<FolderSpace> FolderSurvey::space(const std::string& dir)
{
    struct statvfs v = {};
    if (::statvfs(dir.empty() ? "." : dir.c_str(), &v) != 0)
        return std::nullopt;
    FolderSpace s;
    // f_bavail counts in units of f_frsize; a reported 0 becomes 1, so the block size can be
    // divided by.
    s.blockSize = v.f_frsize ? v.f_frsize : 1;
    s.freeBytes = static_cast<std::uint64_t>(v.f_bavail) * s.blockSize;
    // A file system without a count of files (f_files 0) sets no limit on them.
    s.freeInodes = v.f_files == 0 ? UINT64_MAX : static_cast<std::uint64_t>(v.f_favail);
    return s;
}

} // namespace velmora
