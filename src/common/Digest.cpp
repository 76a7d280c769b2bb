#include "common/Digest.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>
#include <openssl/evp.h>

#include "common/Error.h"
#include "common/Files.h"

namespace common {
namespace {

struct CtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using MdCtx = std::unique_ptr<EVP_MD_CTX, CtxFree>;

std::string Digest(const EVP_MD* md, std::string_view bytes, const char* name) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, md, nullptr) != 1)
        throw Error(fmt::format("cannot compute a {} digest", name));
    return HexEncode(std::string_view(reinterpret_cast<const char*>(digest), size));
}

}  // namespace

struct Sha256::Impl {
    MdCtx ctx{EVP_MD_CTX_new()};
};

Sha256::Sha256() : impl_(std::make_unique<Impl>()) {
    if (!impl_->ctx || EVP_DigestInit_ex(impl_->ctx.get(), EVP_sha256(), nullptr) != 1)
        throw Error("cannot start a SHA-256 digest");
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
    return HexEncode(std::string_view(reinterpret_cast<const char*>(digest), size));
}

std::int64_t Sha256::UpdateFromFile(const std::string& path, std::int64_t limit) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw IoError(fmt::format("cannot read '{}': {}", path, std::strerror(errno)));
    return ReadChunks(fd, path, 1 << 20, limit, [this](const char* data, std::size_t n) { Update(data, n); });
}

std::string Sha256::OfBytes(std::string_view bytes) { return Digest(EVP_sha256(), bytes, "SHA-256"); }

std::string Sha256::OfFile(const std::string& path) {
    Sha256 h;
    h.UpdateFromFile(path);
    return h.FinishHex();
}

std::string Md5Hex(std::string_view bytes) { return Digest(EVP_md5(), bytes, "MD5"); }

std::string HexEncode(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out(bytes.size() * 2, '0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        auto b = static_cast<unsigned char>(bytes[i]);
        out[2 * i] = digits[b >> 4];
        out[2 * i + 1] = digits[b & 15];
    }
    return out;
}

std::string HexDecode(std::string_view hex) {
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    if (hex.size() % 2) throw InvalidDataError("hex text has an odd number of digits");
    std::string out(hex.size() / 2, '\0');
    for (std::size_t i = 0; i < out.size(); ++i) {
        int hi = nibble(hex[2 * i]), lo = nibble(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) throw InvalidDataError("hex text holds a character that is not a hex digit");
        out[i] = static_cast<char>(hi * 16 + lo);
    }
    return out;
}

std::string Base64Encode(std::string_view bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3), '\0');
    int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(static_cast<std::size_t>(n));
    return out;
}

std::string Base64Decode(std::string_view text) {
    if (text.size() % 4 != 0) throw InvalidDataError("base64 text has a length that is not a multiple of 4");
    std::string out(3 * (text.size() / 4), '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) throw InvalidDataError("text is not valid base64");
    std::size_t size = static_cast<std::size_t>(n);
    if (!text.empty() && text.back() == '=') --size;
    if (text.size() >= 2 && text[text.size() - 2] == '=') --size;
    out.resize(size);
    // EVP_DecodeBlock skips blanks and accepts stray padding: only the canonical form is taken.
    if (Base64Encode(out) != text) throw InvalidDataError("text is not canonical base64");
    return out;
}

}  // namespace common
