/*
 * Packs files and folders into a zip archive and unpacks archives through libzip, reporting to
 * optional callbacks. Zip sends each listed item through ZipDirectory or ZipFile, which share a
 * Writer and only queue entries; the data is read and written by zip_close at the end. The
 * UnzipFile overloads lead to UnzipBuffer and then UnzipArchive, which checks and extracts the
 * entries in archive order. Helpers report trouble by throwing. Results that are returned pass
 * through Finish, which calls OnFinished; an exception that leaves a public method does not.
 */
#include "foundation/ZipWrapper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "engine/Log.h"
#include "common/Error.h"

namespace fs = std::filesystem;

namespace {

// State shared by one Zip run. entries counts what was queued, so that Zip can tell an archive
// that would be empty; an empty password means no encryption.
struct Writer {
    zip_t* archive;
    std::string password;
    std::size_t entries = 0;
};

std::string ZipError(zip_t* archive) { return zip_strerror(archive); }

[[noreturn]] void ThrowZip(const std::string& what, zip_t* archive) {
    throw foundation::InvalidDataError(what + ": " + ZipError(archive));
}

// The index must already be known to be non-negative, as it is cast to unsigned. Folders get only
// a time, having no data to compress or encrypt.
void SetEntryOptions(Writer& w, zip_int64_t index, const ZipEntry& entry, bool isFile) {
    const auto idx = static_cast<zip_uint64_t>(index);
    if (zip_file_set_mtime(w.archive, idx, entry.Time, 0) != 0) ThrowZip("cannot set time of " + entry.Name, w.archive);
    if (!isFile) return;
    if (zip_set_file_compression(w.archive, idx, ZIP_CM_DEFLATE, 6) != 0) {
        ThrowZip("cannot set compression of " + entry.Name, w.archive);
    }
    if (!w.password.empty() &&
        zip_file_set_encryption(w.archive, idx, ZIP_EM_TRAD_PKWARE, w.password.c_str()) != 0) {
        ThrowZip("cannot set encryption of " + entry.Name, w.archive);
    }
}

// Last component of a path, ignoring a trailing separator.
std::string LastComponent(const std::string& path) {
    // "logs/" has no file name part, so its parent "logs" is used; without this step the entry
    // name would be empty.
    fs::path p(path);
    if (!p.has_filename()) p = p.parent_path();
    return p.filename().string();
}

// A top-level name gets no leading "/", which IsSafeEntryName would refuse on unpacking.
std::string Join(const std::string& parent, const std::string& name) {
    return parent.empty() ? name : parent + "/" + name;
}

bool ZipFile(const std::string& path, const std::string& parent, Writer& w, ZipWrapper::ZipCallback* cb) {
    ZipEntry entry;
    try {
        entry.Name = Join(parent, LastComponent(path));
        // The stamp is the time of packing, not the file's own modification time.
        entry.Time = std::time(nullptr);
        // A skipped entry counts as success. The callback gets the entry before its size is known,
        // and a name or time it changes is what the archive stores.
        if (cb != nullptr && !cb->OnPreZip(entry)) return true;
        // Open now so that an unreadable file fails here, not when the archive is finished.
        std::ifstream in(path, std::ios::binary | std::ios::ate);
        // Streams are not bound to set errno, hence EIO as a fallback; a code of 0 would read as
        // success.
        if (!in) throw std::system_error(errno ? errno : EIO, std::generic_category(), "cannot open " + path);
        const auto size = static_cast<zip_uint64_t>(in.tellg());
        entry.Size = size;
        // The data is read from the file when the archive is finished, up to the size measured now.
        zip_source_t* source = zip_source_file(w.archive, path.c_str(), 0, static_cast<zip_int64_t>(size));
        if (source == nullptr) ThrowZip("cannot read " + path, w.archive);
        const zip_int64_t index = zip_file_add(w.archive, entry.Name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            // zip_file_add takes over the source only on success, so a failed add leaves it to be
            // freed here.
            zip_source_free(source);
            ThrowZip("cannot add " + entry.Name, w.archive);
        }
        SetEntryOptions(w, index, entry, true);
        ++w.entries;
    } catch (const std::exception& e) {
        engine::Log::Error("[ZipUtility.ZipFile]: " + foundation::FullText(e));
        return false;
    }
    // The entry is only queued at this point. A callback must not delete or move the source file,
    // since zip_close still has to read it.
    if (cb != nullptr) cb->OnPostZip(entry);
    return true;
}

bool ZipDirectory(const std::string& path, const std::string& parent, Writer& w, ZipWrapper::ZipCallback* cb) {
    ZipEntry entry;
    std::string inner;
    try {
        const std::string name = LastComponent(path);
        inner = Join(parent, name);
        entry.Name = inner + "/";
        entry.Time = std::time(nullptr);
        entry.IsDirectory = true;
        if (cb != nullptr && !cb->OnPreZip(entry)) return true;
        // The folder's entry goes in ahead of its contents, so UnzipArchive, which follows archive
        // order, creates the folder before it opens files in it.
        const zip_int64_t index = zip_dir_add(w.archive, entry.Name.c_str(), ZIP_FL_ENC_UTF_8);
        if (index < 0) ThrowZip("cannot add " + entry.Name, w.archive);
        SetEntryOptions(w, index, entry, false);
        ++w.entries;
        // Files directly in this folder come first and subfolders follow in a second pass, which
        // keeps a folder's own files together. Anything that is not a regular file, such as a
        // socket, is passed over.
        for (const auto& item : fs::directory_iterator(path)) {
            if (item.is_directory() || !item.is_regular_file()) continue;
            const std::string file = item.path().string();
            if (file.size() >= 5 && file.compare(file.size() - 5, 5, ".meta") == 0) {
                engine::Log::Warning(file + " not to zip");
                continue;
            }
            ZipFile(file, inner, w, cb);  // a failed file is logged and left out
        }
    } catch (const std::exception& e) {
        engine::Log::Error("[ZipUtility.ZipDirectory]: " + foundation::FullText(e));
        return false;
    }
    for (const auto& item : fs::directory_iterator(path)) {
        if (!item.is_directory()) continue;
        // Unlike a single file, a failed subfolder ends the whole run: the false travels up to
        // Zip, which discards the archive.
        if (!ZipDirectory(item.path().string(), inner, w, cb)) return false;
    }
    if (cb != nullptr) cb->OnPostZip(entry);
    return true;
}

bool Finish(ZipWrapper::ZipCallback* cb, bool result) {
    if (cb != nullptr) cb->OnFinished(result);
    return result;
}

bool Finish(ZipWrapper::UnzipCallback* cb, bool result) {
    if (cb != nullptr) cb->OnFinished(result);
    return result;
}

// An archive without entries: the end-of-central-directory record alone.
void WriteEmptyArchive(const std::string& path) {
    // The bytes not listed are zero, which the format reads as no entries and no comment.
    static const char eocd[22] = {'P', 'K', 5, 6};
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(eocd, sizeof eocd);
    // Closing flushes the buffer, so the stream is tested only afterwards; a full disk may not
    // show earlier.
    out.close();
    if (!out) throw std::system_error(errno ? errno : EIO, std::generic_category(), "cannot write " + path);
}

bool IsDriveName(const std::string& name) {
    return name.size() >= 2 && name[1] == ':' && ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'));
}

// Creates (or replaces) a regular file without following a link at its place.
int CreateTarget(const fs::path& target) {
    std::error_code ec;
    // A link is removed itself, leaving the file it points to untouched. O_NOFOLLOW then makes
    // open fail if another link appears in between.
    if (fs::is_symlink(fs::symlink_status(target, ec))) fs::remove(target);
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot create " + target.string());
    return fd;
}

void WriteAll(int fd, const char* data, std::size_t size, const fs::path& target) {
    while (size > 0) {
        // write may take fewer bytes than asked, so the loop moves on by what was accepted and
        // repeats a call that a signal interrupted.
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw std::system_error(errno, std::generic_category(), "cannot write " + target.string());
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
}

// Runs over an open archive; the archive is discarded by the caller.
bool UnzipArchive(zip_t* archive, const std::string& outputPath, const std::string& password,
                  ZipWrapper::UnzipCallback* cb) {
    if (!password.empty() && zip_set_default_password(archive, password.c_str()) != 0) {
        ThrowZip("cannot set password", archive);
    }
    // The root is made absolute with links resolved, so that it can be compared with the equally
    // resolved parent of each target.
    const fs::path root = fs::weakly_canonical(fs::absolute(outputPath));
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // Errors up to the name check throw to the caller, while those during extraction are
        // logged and return false.
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) != 0) {
            ThrowZip("cannot read entry " + std::to_string(i), archive);
        }
        ZipEntry entry;
        entry.Name = st.name != nullptr ? st.name : "";
        // This must come before back() below, which is undefined on an empty string.
        if (entry.Name.empty()) continue;
        entry.Time = (st.valid & ZIP_STAT_MTIME) ? st.mtime : 0;
        entry.Size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        entry.IsDirectory = entry.Name.back() == '/';
        // The callback runs ahead of the name check, so a name it changes is checked as well.
        // Refusing a folder does not refuse the files in it, which come as entries of their own.
        if (cb != nullptr && !cb->OnPreUnzip(entry)) continue;

        fs::path target;
        bool inside = ZipWrapper::IsSafeEntryName(entry.Name);
        if (inside) {
            target = root / fs::path(entry.Name).relative_path();
            // A link already in the output folder must not carry the entry outside it.
            const fs::path parent = fs::weakly_canonical(target.parent_path());
            // With root "/out", entry "a/b.txt" has parent "/out/a" and gives "a". If "/out/a"
            // links to "/etc", the parent resolves to "/etc", the result is "../etc" and the entry
            // is refused. A file directly in the root gives ".", which passes.
            const auto rel = parent.lexically_relative(root);
            inside = !rel.empty() && *rel.begin() != "..";
        }
        if (!inside) {
            engine::Log::Error("[ZipUtility.UnzipFile]: entry \"" + entry.Name +
                               "\" would be written outside the output folder " + outputPath + "; extraction stopped");
            // Extraction ends here, but entries already written stay in the output folder.
            return Finish(cb, false);
        }
        int fd = -1;
        try {
            if (entry.IsDirectory) {
                fs::create_directories(target);
                // Folders get no OnPostUnzip call.
                continue;
            }
            // The target is created before the entry is opened, so when opening fails, as with a
            // wrong password, the catch block below removes the new file.
            fd = CreateTarget(target);
            zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
            if (file == nullptr) ThrowZip("cannot open entry " + entry.Name, archive);
            char buffer[1024];
            zip_int64_t n;
            while ((n = zip_fread(file, buffer, sizeof buffer)) > 0) {
                try {
                    WriteAll(fd, buffer, static_cast<std::size_t>(n), target);
                } catch (...) {
                    // The open entry has no guard object, so it is closed by hand before the error
                    // goes on to the outer handler.
                    zip_fclose(file);
                    throw;
                }
            }
            if (n < 0) {
                std::string why = zip_file_strerror(file);
                zip_fclose(file);
                throw foundation::InvalidDataError("cannot read entry " + entry.Name + ": " + why);
            }
            zip_fclose(file);
            if (cb != nullptr) cb->OnPostUnzip(entry);
            const int closed = ::close(fd);
            // Cleared before the result is tested: otherwise the handler would close the same
            // number again, when it might already belong to another file.
            fd = -1;
            if (closed != 0) throw std::system_error(errno, std::generic_category(), "cannot write " + target.string());
        } catch (const std::exception& e) {
            if (fd >= 0) {
                ::close(fd);
                // The entry's torn data is not left behind as if it were the file.
                std::error_code ignored;
                fs::remove(target, ignored);
            }
            engine::Log::Error("[ZipUtility.UnzipFile]: " + foundation::FullText(e));
            return Finish(cb, false);
        }
    }
    return Finish(cb, true);
}

zip_t* OpenArchive(zip_source_t* source) {
    zip_error_t error;
    zip_error_init(&error);
    // ZIP_CHECKCONS adds consistency checks, so an archive whose directory and entry headers
    // disagree is refused before anything is extracted.
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (archive == nullptr) {
        // The text is owned by the error object and has to be copied before zip_error_fini.
        std::string why = zip_error_strerror(&error);
        zip_error_fini(&error);
        zip_source_free(source);
        throw foundation::InvalidDataError("cannot read zip archive: " + why);
    }
    zip_error_fini(&error);
    return archive;
}

bool UnzipBuffer(const char* data, std::size_t size, const std::string& outputPath, const std::string& password,
                 ZipWrapper::UnzipCallback* cb) {
    // The output folder is created first, so it exists even when the archive then turns out to be
    // unreadable.
    fs::create_directories(outputPath);
    if (size == 0) throw foundation::InvalidDataError("cannot read zip archive: no data");
    zip_error_t error;
    zip_error_init(&error);
    // libzip reads straight from the caller's memory, which must stay valid until the guard below
    // discards the archive.
    zip_source_t* source = zip_source_buffer_create(data, size, 0, &error);
    if (source == nullptr) {
        std::string why = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw foundation::InvalidDataError("cannot read zip archive: " + why);
    }
    zip_error_fini(&error);
    zip_t* archive = OpenArchive(source);
    std::unique_ptr<zip_t, decltype(&zip_discard)> guard(archive, zip_discard);
    return UnzipArchive(archive, outputPath, password, cb);
}

}  // namespace

bool ZipWrapper::IsSafeEntryName(const std::string& name) {
    if (name.empty() || name[0] == '/' || name[0] == '\\' || IsDriveName(name)) return false;
    // depth is the number of folders below the start. "a/../b" goes 1, 0, 1 and passes;
    // "a/../../b" goes 1, 0, -1 and is refused at once, even though a later part would go down
    // again.
    int depth = 0;
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        const std::string_view part(name.data() + start, end - start);
        if (part == "..") {
            if (--depth < 0) return false;
        } else if (!part.empty() && part != ".") {
            ++depth;
        }
        // For a name ending in a separator, start becomes size(), one empty part is read and
        // ignored, and the loop ends.
        start = end + 1;
    }
    return true;
}

bool ZipWrapper::Zip(const std::vector<std::string>& list, const std::string& output, const std::string& password,
                     ZipCallback* cb) {
    if (output.empty()) return Finish(cb, false);
    {
        // Creating the output up front makes an unwritable path fail before any item is packed,
        // rather than in zip_close.
        std::ofstream create(output, std::ios::binary | std::ios::trunc);
        if (!create) {
            throw std::system_error(errno ? errno : EIO, std::generic_category(), "cannot create " + output);
        }
    }
    int code = 0;
    zip_t* archive = zip_open(output.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (archive == nullptr) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        std::string why = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw foundation::InvalidDataError("cannot create zip archive " + output + ": " + why);
    }
    Writer w{archive, password};
    for (const auto& path : list) {
        bool ok = false;
        std::error_code ec;
        // The error code overload turns a path that cannot be examined into false, so it ends in
        // the logged branch below instead of throwing.
        if (fs::is_directory(path, ec)) {
            ok = ZipDirectory(path, "", w, cb);
        } else if (fs::is_regular_file(path, ec)) {
            ok = ZipFile(path, "", w, cb);
        } else {
            engine::Log::Error("[ZipUtility.ZipFile]: " + path + " is neither a file nor a folder");
        }
        if (!ok) {
            zip_discard(archive);
            return Finish(cb, false);
        }
    }
    // libzip writes no file for an archive without entries, so when the list is empty or the
    // callback skipped everything, a valid empty archive is written by hand.
    if (w.entries == 0) {
        zip_discard(archive);
        WriteEmptyArchive(output);
        return Finish(cb, true);
    }
    if (zip_close(archive) != 0) {
        engine::Log::Error("[ZipUtility.ZipFile]: cannot finish " + output + ": " + ZipError(archive));
        // A failed zip_close leaves the archive open: its error text can still be read, and it
        // must then be discarded to free it.
        zip_discard(archive);
        return Finish(cb, false);
    }
    return Finish(cb, true);
}

bool ZipWrapper::UnzipFile(std::unique_ptr<std::istream> stream, const std::string& outputPath,
                           const std::string& password, UnzipCallback* cb) {
    if (!stream || outputPath.empty()) return Finish(cb, false);
    // The central directory sits at the end, so the archive is read whole; the stream closes here.
    std::string bytes(std::istreambuf_iterator<char>(*stream), {});
    const bool bad = stream->bad();
    stream.reset();
    if (bad) throw foundation::InvalidDataError("cannot read zip archive: the stream failed");
    return UnzipBuffer(bytes.data(), bytes.size(), outputPath, password, cb);
}

bool ZipWrapper::UnzipFile(const std::vector<std::uint8_t>& bytes, const std::string& outputPath,
                           const std::string& password, UnzipCallback* cb) {
    if (outputPath.empty()) return Finish(cb, false);
    return UnzipBuffer(reinterpret_cast<const char*>(bytes.data()), bytes.size(), outputPath, password, cb);
}

bool ZipWrapper::UnzipFile(const std::string& path, const std::string& outputPath, const std::string& password,
                           UnzipCallback* cb) {
    if (path.empty() || outputPath.empty()) return Finish(cb, false);
    try {
        auto stream = std::make_unique<std::ifstream>(path, std::ios::binary);
        if (!*stream) {
            throw std::system_error(errno ? errno : ENOENT, std::generic_category(), "cannot open " + path);
        }
        return UnzipFile(std::move(stream), outputPath, password, cb);
    } catch (const std::exception& e) {
        // Exceptions of the stream overload end here too, so this overload turns an unreadable
        // archive into false and still reports to OnFinished.
        engine::Log::Error("[ZipUtility.UnzipFile]: " + foundation::FullText(e));
        return Finish(cb, false);
    }
}
