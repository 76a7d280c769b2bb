// Catalog text, the ".hash" file beside it and its signature. A catalog either parses or is refused with a
// FormatError; one that parses writes text that parses back to the same text. The same holds for a hash
// file. A signature over the input never verifies against a key that did not make it, and never throws.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "platform/content/Catalog.h"
#include "platform/content/Crypto.h"
#include "platform/content/Errors.h"

using namespace platform::content;

namespace {

void CheckCatalog(std::string_view text) {
    Catalog catalog;
    try {
        catalog = Catalog::Parse(text, "fuzz.json");
    } catch (const FormatError&) {
        return;
    }
    const std::string written = catalog.ToJson();
    std::string again;
    try {
        again = Catalog::Parse(written, "written.json").ToJson();
    } catch (const FormatError& e) {
        fuzzcheck::Broken("a parsed catalog writes text it refuses", std::string(e.what()) + "\n" + written);
    }
    if (again != written) fuzzcheck::Broken("catalog text does not read back equal", written + "\n" + again);
    for (const auto& asset : catalog.assets)
        if (!catalog.FindBundle(asset.bundle)) fuzzcheck::Broken("asset in no bundle", asset.key);
}

void CheckHashFile(std::string_view text) {
    CatalogHashFile file;
    try {
        file = CatalogHashFile::Parse(text, "fuzz.hash");
    } catch (const FormatError&) {
        return;
    }
    const std::string written = file.ToText();
    try {
        auto back = CatalogHashFile::Parse(written, "written.hash");
        if (back.sha256 != file.sha256 || back.signature != file.signature)
            fuzzcheck::Broken("hash file does not read back equal", written);
    } catch (const FormatError& e) {
        fuzzcheck::Broken("a parsed hash file writes text it refuses", std::string(e.what()) + "\n" + written);
    }
}

void CheckSignature(std::string_view data) {
    static const KeyPair key = GenerateSigningKey();
    // The input split in two: signature text, then the signed bytes.
    const auto cut = data.find('\n');
    const std::string_view signature = data.substr(0, cut);
    const std::string_view signedBytes = cut == std::string_view::npos ? std::string_view{} : data.substr(cut + 1);
    if (VerifySignature(key.publicKey, signedBytes, signature))
        fuzzcheck::Broken("a made-up signature verifies", std::string(signature));
    // A key made from the input is refused with a FormatError or does not verify another key's signature.
    static const std::string kSigned = "catalog bytes";
    static const std::string kSignature = SignBytes(key.privatePem, kSigned);
    try {
        if (std::string(signature) != key.publicKey && VerifySignature(std::string(signature), kSigned, kSignature))
            fuzzcheck::Broken("another key verifies the signature", std::string(signature));
    } catch (const FormatError&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CheckCatalog(text);
    CheckHashFile(text);
    CheckSignature(text);
    return 0;
}
