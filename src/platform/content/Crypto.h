#pragma once
// SHA-256, base64 and Ed25519 signatures (OpenSSL).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace platform::content {

class Sha256 {
public:
    Sha256();
    ~Sha256();
    Sha256(Sha256&&) noexcept;
    Sha256& operator=(Sha256&&) noexcept;
    void Update(const void* data, std::size_t size);
    // Lower-case hex digest; the hasher cannot be updated afterwards.
    std::string FinishHex();

    static std::string OfBytes(std::string_view bytes);
    // Throws ContentError when the file cannot be read.
    static std::string OfFile(const std::string& path);
    // Hashes the first `limit` bytes of the file into this hasher (all when limit < 0); returns bytes read.
    std::int64_t UpdateFromFile(const std::string& path, std::int64_t limit = -1);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

std::string Base64Encode(std::string_view bytes);
// Throws FormatError on text that is not canonical base64.
std::string Base64Decode(std::string_view text);

// Ed25519 keys: the private key as PKCS#8 PEM text, the public key as base64 of its 32 raw bytes.
struct KeyPair {
    std::string privatePem;
    std::string publicKey;
};
KeyPair GenerateSigningKey();
// Throws FormatError when the PEM text is no Ed25519 private key.
std::string PublicKeyOf(const std::string& privatePem);
// Base64 of the 64-byte signature over data.
std::string SignBytes(const std::string& privatePem, std::string_view data);
// False for a signature that does not verify (also a malformed one); throws FormatError for a malformed key.
bool VerifySignature(const std::string& publicKey, std::string_view data, std::string_view signature);

}  // namespace platform::content
