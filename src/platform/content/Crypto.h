#pragma once
// SHA-256 for the content system and Ed25519 signatures (OpenSSL).
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/Digest.h"

namespace platform::content {

// common::Sha256 whose file reads fail with ContentError.
class Sha256 : public common::Sha256 {
public:
    std::int64_t UpdateFromFile(const std::string& path, std::int64_t limit = -1);
    static std::string OfBytes(std::string_view bytes) { return common::Sha256::OfBytes(bytes); }
    static std::string OfFile(const std::string& path);
};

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
