/*
 * Wraps OpenSSL for Ed25519 keys and signatures and adapts the shared SHA-256 and Base64 helpers
 * to the content system's error types. A private key travels as PEM text and is parsed anew by
 * each call that needs it; public keys and signatures travel as Base64 of their raw 32 and 64
 * bytes. GenerateSigningKey makes a pair, SignBytes signs with the private half and
 * VerifySignature checks the result with the public half. No state is kept between calls, and
 * smart pointers own the OpenSSL objects, so the throwing paths free them too.
 */
#include "platform/content/Crypto.h"

#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include "platform/content/Errors.h"
#include "platform/content/Files.h"

namespace platform::content {

namespace {
struct PkeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
using MdCtx = std::unique_ptr<EVP_MD_CTX, CtxFree>;

// Base64 of common/Digest.h; text that is not canonical Base64 is a FormatError.
std::string Base64Decode(std::string_view text) {
    // The shared decoder's own exception is turned into a FormatError, which VerifySignature
    // relies on to tell a malformed signature.
    try {
        return common::Base64Decode(text);
    } catch (const common::InvalidDataError& e) {
        throw FormatError(e.what());
    }
}
using common::Base64Encode;

Pkey ReadPrivateKey(const std::string& pem) {
    // The BIO reads straight from pem without copying it, so the string must outlive the BIO.
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    Pkey key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    // PEM can hold other key types, such as RSA, so the type is tested as well as the parse.
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
        throw FormatError("the signing key is not an Ed25519 private key in PEM form");
    return key;
}
}  // namespace

std::int64_t Sha256::UpdateFromFile(const std::string& path, std::int64_t limit) {
    return AsContentError([&] { return common::Sha256::UpdateFromFile(path, limit); });
}

std::string Sha256::OfFile(const std::string& path) {
    Sha256 h;
    h.UpdateFromFile(path);
    return h.FinishHex();
}

KeyPair GenerateSigningKey() {
    EVP_PKEY* raw = nullptr;
    std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr),
                                                                     EVP_PKEY_CTX_free);
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 || EVP_PKEY_keygen(ctx.get(), &raw) != 1)
        throw ContentError("cannot generate an Ed25519 key");
    Pkey key(raw);
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    if (PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        throw ContentError("cannot write the Ed25519 key");
    char* data = nullptr;
    long size = BIO_get_mem_data(bio.get(), &data);
    KeyPair pair;
    // The bytes belong to the BIO, so they are copied before it is freed.
    pair.privatePem.assign(data, static_cast<std::size_t>(size));
    // Deriving the public half from the PEM just written also proves that the text can be read
    // back.
    pair.publicKey = PublicKeyOf(pair.privatePem);
    return pair;
}

std::string PublicKeyOf(const std::string& privatePem) {
    Pkey key = ReadPrivateKey(privatePem);
    unsigned char raw[32];
    std::size_t size = sizeof raw;
    if (EVP_PKEY_get_raw_public_key(key.get(), raw, &size) != 1 || size != 32)
        throw ContentError("cannot read the public half of the Ed25519 key");
    return Base64Encode(std::string_view(reinterpret_cast<char*>(raw), size));
}

std::string SignBytes(const std::string& privatePem, std::string_view data) {
    Pkey key = ReadPrivateKey(privatePem);
    MdCtx ctx(EVP_MD_CTX_new());
    unsigned char sig[64];
    std::size_t size = sizeof sig;
    // The digest argument is null because Ed25519 does its own hashing and signs the whole message
    // in one call.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(ctx.get(), sig, &size, reinterpret_cast<const unsigned char*>(data.data()), data.size()) != 1)
        throw ContentError("Ed25519 signing failed");
    return Base64Encode(std::string_view(reinterpret_cast<char*>(sig), size));
}

bool VerifySignature(const std::string& publicKey, std::string_view data, std::string_view signature) {
    std::string raw = Base64Decode(publicKey);
    if (raw.size() != 32) throw FormatError("the catalog public key is not a base64 Ed25519 key of 32 bytes");
    Pkey key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                         reinterpret_cast<const unsigned char*>(raw.data()), raw.size()));
    if (!key) throw FormatError("the catalog public key is not a valid Ed25519 key");
    std::string sig;
    // A malformed signature is an ordinary failed check, while a malformed key above throws.
    try {
        sig = Base64Decode(signature);
    } catch (const FormatError&) {
        return false;
    }
    if (sig.size() != 64) return false;
    MdCtx ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    // Only 1 means a match; 0 and negative error codes both come back as false.
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig.data()), sig.size(),
                            reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
}

}  // namespace platform::content
