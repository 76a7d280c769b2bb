#pragma once
// Digests (SHA-256, MD5) as lower-case hex, and the hex and Base64 encodings.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace common {

// Incremental SHA-256.
class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;
    void Update(const void* data, std::size_t size);
    void Update(std::string_view bytes) { Update(bytes.data(), bytes.size()); }
    // Lower-case hex digest; the hasher cannot be updated afterwards.
    std::string FinishHex();
    // Hashes the first `limit` bytes of the file into this hasher (all when limit < 0); returns bytes read.
    // Throws IoError when the file cannot be read.
    std::int64_t UpdateFromFile(const std::string& path, std::int64_t limit = -1);

    static std::string OfBytes(std::string_view bytes);
    static std::string OfFile(const std::string& path);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// MD5 of the bytes as 32 lower-case hex digits.
std::string Md5Hex(std::string_view bytes);

// Two lower-case hex digits per byte.
std::string HexEncode(std::string_view bytes);
// Hex digits of either case, two per byte; anything else throws InvalidDataError.
std::string HexDecode(std::string_view hex);

// Standard alphabet with '=' padding.
std::string Base64Encode(std::string_view bytes);
// Throws InvalidDataError on text that is not canonical padded Base64 of the standard alphabet.
std::string Base64Decode(std::string_view text);

}  // namespace common
