#pragma once

#include "platform/ports.h"

#include <atomic>

namespace velmora {

// FilePort on POSIX. Locks are flock() locks, exclusive and non-blocking.
class PosixFiles : public FilePort
{
public:
    void remove(const std::string& path) override;
    FileHandle createNew(const std::string& path) override;
    FileHandle openAlways(const std::string& path) override;
    FileHandle openRead(const std::string& path) override;
    std::optional<std::uint64_t> size(const FileHandle& file) override;
    bool readAt(const FileHandle& file, std::uint64_t offset, std::span<std::uint8_t> into) override;
    bool write(const FileHandle& file, std::span<const std::uint8_t> data) override;
    std::optional<FileId> identify(const FileHandle& file) override;
    std::optional<FileId> identify(const std::string& path) override;
    int lastError() const override { return m_error.load(std::memory_order_relaxed); }

protected:
    // Records why a call failed and gives what a failed call returns.
    template <class T = bool> T failed(int error, T result = T())
    {
        m_error.store(error, std::memory_order_relaxed);
        return result;
    }

private:
    std::atomic<int> m_error{ 0 };
};

} // namespace velmora
