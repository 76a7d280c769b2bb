#include "platform/content/Crypto.h"

#include <fmt/format.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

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

std::string ToHex(const unsigned char* data, unsigned size) {
    static const char* digits = "0123456789abcdef";
    std::string out(size * 2, '0');
    for (unsigned i = 0; i < size; ++i) {
        out[2 * i] = digits[data[i] >> 4];
        out[2 * i + 1] = digits[data[i] & 15];
    }
    return out;
}

Pkey ReadPrivateKey(const std::string& pem) {
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
    Pkey key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
        throw FormatError("the signing key is not an Ed25519 private key in PEM form");
    return key;
}
}  // namespace

struct Sha256::Impl {
    MdCtx ctx{EVP_MD_CTX_new()};
};

Sha256::Sha256() : impl_(std::make_unique<Impl>()) {
    if (!impl_->ctx || EVP_DigestInit_ex(impl_->ctx.get(), EVP_sha256(), nullptr) != 1)
        throw ContentError("cannot start a SHA-256 digest");
}
Sha256::~Sha256() = default;
Sha256::Sha256(Sha256&&) noexcept = default;
Sha256& Sha256::operator=(Sha256&&) noexcept = default;

void Sha256::Update(const void* data, std::size_t size) {
    if (size) EVP_DigestUpdate(impl_->ctx.get(), data, size);
}

std::string Sha256::FinishHex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    EVP_DigestFinal_ex(impl_->ctx.get(), digest, &size);
    return ToHex(digest, size);
}

std::string Sha256::OfBytes(std::string_view bytes) {
    Sha256 h;
    h.Update(bytes.data(), bytes.size());
    return h.FinishHex();
}

std::int64_t Sha256::UpdateFromFile(const std::string& path, std::int64_t limit) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw ContentError(fmt::format("cannot read '{}': {}", path, std::strerror(errno)));
    return ReadChunks(fd, path, 1 << 20, limit, [this](const char* data, std::size_t n) { Update(data, n); });
}

std::string Sha256::OfFile(const std::string& path) {
    Sha256 h;
    h.UpdateFromFile(path);
    return h.FinishHex();
}

std::string Base64Encode(std::string_view bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string Base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) throw FormatError("base64 text has a length that is not a multiple of 4");
    std::string out(3 * (text.size() / 4), '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) throw FormatError("text is not valid base64");
    std::size_t size = static_cast<std::size_t>(n);
    if (!text.empty() && text.back() == '=') --size;
    if (text.size() >= 2 && text[text.size() - 2] == '=') --size;
    out.resize(size);
    if (Base64Encode(out) != text) throw FormatError("text is not canonical base64");
    return out;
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
    pair.privatePem.assign(data, static_cast<std::size_t>(size));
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
    try {
        sig = Base64Decode(signature);
    } catch (const FormatError&) {
        return false;
    }
    if (sig.size() != 64) return false;
    MdCtx ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    return EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(sig.data()), sig.size(),
                            reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
}

}  // namespace platform::content
