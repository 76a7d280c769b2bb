#include "platform/content/Bundle.h"

#include <fmt/format.h>
#include <zip.h>

#include <filesystem>

#include "platform/content/Errors.h"
#include "platform/content/Names.h"

namespace platform::content {

namespace {
constexpr time_t kFixedTime = 1577836800;  // 2020-01-01, keeps archives reproducible

std::string ZipErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}
}  // namespace

struct BundleReader::Impl {
    zip_t* archive = nullptr;
};

BundleReader::BundleReader(const std::string& path) : impl_(std::make_unique<Impl>()), path_(path) {
    int code = 0;
    impl_->archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!impl_->archive) throw ContentError(fmt::format("bundle '{}' is not a readable archive: {}", path, ZipErrorText(code)));
    // The builder writes only valid keys; an entry named "../x", "/x" or "a\b" means the archive is not ours.
    const zip_int64_t n = zip_get_num_entries(impl_->archive, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        const char* name = zip_get_name(impl_->archive, static_cast<zip_uint64_t>(i), 0);
        if (!name || !IsSafeKey(name)) {
            const std::string shown = name ? Printable(name) : "#" + std::to_string(i);
            zip_discard(impl_->archive);
            impl_->archive = nullptr;
            throw FormatError(fmt::format("bundle '{}' holds entry '{}', which is not a valid key", path, shown));
        }
    }
}

BundleReader::~BundleReader() {
    if (impl_->archive) zip_discard(impl_->archive);
}

bool BundleReader::Has(const std::string& key) const { return zip_name_locate(impl_->archive, key.c_str(), 0) >= 0; }

std::vector<std::uint8_t> BundleReader::Read(const std::string& key) const {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(impl_->archive, key.c_str(), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        throw ContentError(fmt::format("bundle '{}' has no entry '{}'", path_, Printable(key)));
    zip_file_t* file = zip_fopen(impl_->archive, key.c_str(), 0);
    if (!file) throw ContentError(fmt::format("bundle '{}': cannot open entry '{}': {}", path_, key, zip_strerror(impl_->archive)));
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(st.size));
    zip_int64_t n = bytes.empty() ? 0 : zip_fread(file, bytes.data(), bytes.size());
    std::string error = n < 0 ? zip_file_strerror(file) : "";
    zip_fclose(file);
    if (n < 0 || static_cast<zip_uint64_t>(n) != st.size)
        throw ContentError(fmt::format("bundle '{}': cannot read entry '{}': {}", path_, key, n < 0 ? error : "short read"));
    return bytes;
}

std::vector<std::string> BundleReader::Keys() const {
    std::vector<std::string> keys;
    zip_int64_t n = zip_get_num_entries(impl_->archive, 0);
    for (zip_int64_t i = 0; i < n; ++i)
        if (const char* name = zip_get_name(impl_->archive, static_cast<zip_uint64_t>(i), 0)) keys.emplace_back(name);
    return keys;
}

BundleWriter::BundleWriter(std::string path, bool compress) : path_(std::move(path)), compress_(compress) {}

void BundleWriter::AddFile(const std::string& key, const std::string& sourcePath) {
    RequireSafeKey(key, "bundle entry");
    entries_.push_back({key, sourcePath, {}, true});
}

void BundleWriter::AddBytes(const std::string& key, std::string bytes) {
    RequireSafeKey(key, "bundle entry");
    entries_.push_back({key, {}, std::move(bytes), false});
}

void BundleWriter::Write() {
    std::string tmp = path_ + ".tmp";
    std::filesystem::remove(tmp);
    int code = 0;
    zip_t* archive = zip_open(tmp.c_str(), ZIP_CREATE | ZIP_EXCL, &code);
    if (!archive) throw ContentError(fmt::format("cannot create bundle '{}': {}", tmp, ZipErrorText(code)));
    auto fail = [&](const std::string& what) {
        std::string message = fmt::format("cannot write bundle '{}': {}: {}", path_, what, zip_strerror(archive));
        zip_discard(archive);
        std::filesystem::remove(tmp);
        throw ContentError(message);
    };
    for (const Entry& e : entries_) {
        zip_source_t* src = nullptr;
        if (e.fromFile) {
            std::error_code ec;
            if (!std::filesystem::is_regular_file(e.sourcePath, ec)) {
                zip_discard(archive);
                std::filesystem::remove(tmp);
                throw ContentError(fmt::format("cannot write bundle '{}': '{}' is not a readable file", path_, e.sourcePath));
            }
            src = zip_source_file(archive, e.sourcePath.c_str(), 0, -1);
        } else {
            src = zip_source_buffer(archive, e.bytes.data(), e.bytes.size(), 0);
        }
        if (!src) fail(fmt::format("entry '{}'", e.key));
        zip_int64_t index = zip_file_add(archive, e.key.c_str(), src, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(src);
            fail(fmt::format("entry '{}'", e.key));
        }
        auto idx = static_cast<zip_uint64_t>(index);
        if (zip_set_file_compression(archive, idx, compress_ ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0) != 0 ||
            zip_file_set_mtime(archive, idx, kFixedTime, 0) != 0)
            fail(fmt::format("entry '{}'", e.key));
    }
    if (entries_.empty()) {
        // libzip writes no file for an empty archive: write the 22-byte end record ourselves.
        zip_discard(archive);
        static const char empty[22] = {'P', 'K', 5, 6};
        FILE* f = std::fopen(tmp.c_str(), "wb");
        if (!f || std::fwrite(empty, 1, sizeof empty, f) != sizeof empty) {
            if (f) std::fclose(f);
            throw ContentError(fmt::format("cannot write bundle '{}'", path_));
        }
        std::fclose(f);
    } else if (zip_close(archive) != 0) {
        fail("closing");
    }
    std::filesystem::rename(tmp, path_);
}

std::string AssetNameOf(const std::string& key) {
    std::string name = key.substr(key.rfind('/') == std::string::npos ? 0 : key.rfind('/') + 1);
    auto dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

}  // namespace platform::content
