/*
 * Computes SHA-256 digests of byte runs and open files on one OpenSSL context that is used again
 * for each digest. The first add() starts a digest, and hex() finishes it and clears the started
 * flag, so that the next add() begins a new one.
 */
#include "platform/sha256.h"

#include <algorithm>
#include <openssl/evp.h>
#include <stdexcept>

namespace velmora {

struct Sha256::State
{
    // Fetched once: asking libcrypto for the algorithm at every digest costs more than hashing
    // a small tile.
    std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> md{ EVP_MD_fetch(nullptr, "SHA256", nullptr), &EVP_MD_free };
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx{ EVP_MD_CTX_new(), &EVP_MD_CTX_free };
    bool started = false;
};

Sha256::Sha256() : m_state(std::make_unique<State>())
{
    if (!m_state->md || !m_state->ctx)
        throw std::runtime_error("SHA-256 is not available");
}

Sha256::~Sha256() = default;

void Sha256::add(std::span<const std::uint8_t> bytes)
{
    if (!m_state->started) {
        EVP_DigestInit_ex2(m_state->ctx.get(), m_state->md.get(), nullptr);
        m_state->started = true;
    }
    EVP_DigestUpdate(m_state->ctx.get(), bytes.data(), bytes.size());
}

std::string Sha256::hex()
{
    // With nothing added, an empty add starts the context, so the result is the digest of zero
    // bytes.
    if (!m_state->started)
        add({});
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(m_state->ctx.get(), digest, &length);
    m_state->started = false;
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * length);
    for (unsigned int i = 0; i < length; ++i) {
        // High four bits first: the byte 0xA7 gives "a", then "7".
        text.push_back(kDigits[digest[i] >> 4]);
        text.push_back(kDigits[digest[i] & 15]);
    }
    return text;
}

// Bytes added earlier and not yet finished by hex() count into this digest too.
FileResult<std::string> Sha256::ofFile(FilePort& files, const FileHandle& file, std::uint64_t size)
{
    Bytes piece(std::size_t(1) << 20);
    for (std::uint64_t at = 0; at < size;) {
        // The last piece may be shorter: a size of 2^20 + 5 is read as 2^20 bytes, then 5.
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), size - at));
        if (const FileStatus read = files.readAt(file, at, std::span(piece).first(n)); !read) {
            // Drops the partial digest, so that this file's bytes do not enter the next one.
            m_state->started = false;
            return FileResult<std::string>::failure(read.error);
        }
        add(std::span(piece).first(n));
        at += n;
    }
    return hex();
}

} // namespace velmora
