#pragma once

#include "platform/ports.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace velmora {

// SHA-256 through OpenSSL's libcrypto. One object serves any number of digests in turn.
class Sha256
{
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void add(std::span<const std::uint8_t> bytes);
    // The digest of everything added since the last one, as 64 lower-case hex digits.
    std::string hex();
    std::string of(std::span<const std::uint8_t> bytes)
    {
        add(bytes);
        return hex();
    }
    // The digest of `size` bytes of an open file, read a piece at a time; nothing when a read fails.
    FileResult<std::string> ofFile(FilePort& files, const FileHandle& file, std::uint64_t size);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace velmora
