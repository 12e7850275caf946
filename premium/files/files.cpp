/*
 * Keeps the premium folder's JSON documents and line journals. A module name becomes a path
 * through a name check; documents are then read and replaced whole, while journals grow by
 * appended lines and are read back line by line through a callback. Readers take an absent file as
 * empty, and writers create the folder first. Failures come back as FileError, with the errno
 * where the system refused.
 */
#include "premium/files/files.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <system_error>

#include <fmt/format.h>

#include "core/files/files.h"
#include "core/files/lines.h"
#include "core/log/log.h"
#include "core/settings/settings.h"
#include "premium/text/texts.h"

namespace premium::files {

namespace fs = std::filesystem;
using kestrin::json::Error;

// Codes without a case share the text of EIO, among them the ECANCELED that a stopped journal read
// returns. On Linux EWOULDBLOCK and EAGAIN are the same number, so a separate case for EAGAIN
// would not compile.
std::string_view io_kind_text(int err) {
    switch (err) {
    case ENOENT: return "entity not found";
    case EACCES:
    case EPERM: return "permission denied";
    case EEXIST: return "entity already exists";
    case ENOTDIR: return "not a directory";
    case EISDIR: return "is a directory";
    case ENOTEMPTY: return "directory not empty";
    case EROFS: return "read-only filesystem or storage medium";
    case ENOSPC: return "no storage space";
    case EDQUOT: return "filesystem quota exceeded";
    case EFBIG: return "file too large";
    case EBUSY: return "resource busy";
    case ETXTBSY: return "executable file is busy";
    case EXDEV: return "cross-device link or rename";
    case ENAMETOOLONG: return "invalid filename";
    case ELOOP: return "filesystem loop or indirection limit (e.g. symlink loop)";
    case EMLINK: return "too many links";
    case EINVAL: return "invalid input parameter";
    case EINTR: return "operation interrupted";
    case EWOULDBLOCK: return "operation would block";
    case ENOMEM: return "out of memory";
    case ESTALE: return "stale network file handle";
    case EIO: return "uncategorized error";
    default: return "uncategorized error";
    }
}

std::string FileError::text() const {
    switch (kind) {
    case Kind::NoDataFolder: return std::string(text::NO_DATA_FOLDER);
    case Kind::BadModuleName: return std::string(text::BAD_MODULE_NAME);
    case Kind::Io: return std::string(io_kind_text(err));
    case Kind::NotJson: return std::string(text::NOT_JSON);
    }
    // Reached only by a kind outside the enumerators above; a new kind needs its own case or its
    // text is empty.
    return {};
}

// Only works out the path. The folder may not exist yet; save_text and append_text create it.
std::expected<fs::path, FileError> premium_dir() {
    auto data = kestrin::settings::Settings::data_dir();
    if (!data) return std::unexpected(FileError::no_data_folder());
    return *data / "premium";
}

std::expected<fs::path, FileError> module_file(const fs::path& folder, std::string_view name,
                                               std::string_view extension) {
    // Dots, slashes and capitals are refused, so a name can neither leave the folder nor bring its
    // own extension: "wedge_2" passes, "a/b", ".." and "Wedge" do not. The extension comes from
    // the calling code and is not checked.
    const bool good = !name.empty() && name.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz_-") ==
                                           std::string_view::npos;
    if (!good) return std::unexpected(FileError::bad_module_name(std::string(name)));
    std::string file(name);
    file += extension;
    return folder / file;
}

std::expected<void, int> append_line(const fs::path& path, std::string_view bytes) {
    return kestrin::files::append_line(path, bytes);
}

std::string corrupt_json_line(std::string_view name, const Error& error) {
    // The template is checked only at run time, so its placeholders must fit name, line and column
    // in this order. The error's message is not passed on.
    return fmt::format(fmt::runtime(text::CORRUPT_JSON), name, error.pos.line, error.pos.column);
}

namespace detail {
namespace {

std::expected<fs::path, FileError> file_of(std::string_view name, std::string_view extension) {
    auto dir = premium_dir();
    if (!dir) return std::unexpected(std::move(dir.error()));
    return module_file(*dir, name, extension);
}

// The premium folder and its parents (0777 before the umask).
std::expected<void, FileError> make_dir(const fs::path& dir) {
    // A folder that already exists is no error, so writers can call this before every write.
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return std::unexpected(FileError::io(ec.value(), dir));
    return {};
}

// Only a regular file is read (a FIFO in its place would block for ever).
std::expected<std::optional<std::string>, FileError> read_optional(const fs::path& path, size_t max_bytes) {
    // Three outcomes: the text, none when the file or its folder does not exist, or an error.
    // Callers must keep the last two apart, since none means a fresh start.
    auto bytes = kestrin::files::read_regular_errno(path, max_bytes);
    if (bytes) return std::optional<std::string>(std::move(*bytes));
    if (bytes.error() == ENOENT) return std::optional<std::string>();
    return std::unexpected(FileError::io(bytes.error(), path));
}

// True for an empty line as well; the carriage return is in the set so that empty lines with CRLF
// endings count as blank.
bool blank(std::string_view line) {
    return line.find_first_not_of(" \t\n\f\r") == std::string_view::npos;
}

}  // namespace

std::expected<std::optional<std::string>, FileError> read_json_file(std::string_view name) {
    auto path = file_of(name, ".json");
    if (!path) return std::unexpected(std::move(path.error()));
    auto bytes = read_optional(*path, WHOLE_FILE_LIMIT);
    // Only the size limit is handled here; other errors go to the caller with the file left in
    // place.
    if (!bytes && bytes.error().kind == FileError::Kind::Io && bytes.error().err == EFBIG) {
        // Far larger than any file of its kind: unreadable, and set aside as one that does not parse.
        if (auto moved = set_aside(name, Error{"file too large", {}}); !moved) return std::unexpected(moved.error());
        // Once set aside, the file counts as absent, and the caller goes on as if nothing had been
        // saved. If the rename failed, its error is returned instead, so the old file is not
        // silently taken for empty.
        return std::optional<std::string>();
    }
    return bytes;
}

std::expected<void, FileError> set_aside(std::string_view name, const Error& error) {
    auto path = file_of(name, ".json");
    if (!path) return std::unexpected(std::move(path.error()));
    auto bad = file_of(name, ".json.bad");
    if (!bad) return std::unexpected(std::move(bad.error()));
    // On POSIX the rename replaces an earlier .bad file, so only the latest one is kept. The log
    // line follows only when the move worked.
    if (std::rename(path->c_str(), bad->c_str()) != 0) return std::unexpected(FileError::io(errno, *path));
    kestrin::log::info(corrupt_json_line(name, error));
    return {};
}

std::expected<void, FileError> save_text(std::string_view name, std::string_view text) {
    auto dir = premium_dir();
    if (!dir) return std::unexpected(std::move(dir.error()));
    // The name is checked before the folder is made, so a bad name leaves nothing on disk.
    auto path = module_file(*dir, name, ".json");
    if (!path) return std::unexpected(std::move(path.error()));
    if (auto made = make_dir(*dir); !made) return made;
    if (auto replaced = kestrin::files::replace_errno(*path, text); !replaced)
        return std::unexpected(FileError::io(replaced.error(), *path));
    return {};
}

// Calls back for each line that is neither blank nor over the length limit, and returns how many
// were too long, the count that log_skipped reports. Blank lines are not counted.
std::expected<size_t, FileError> for_each_jsonl_line(std::string_view name, std::stop_token stop,
                                                     const std::function<void(std::string_view)>& line) {
    auto path = file_of(name, ".jsonl");
    if (!path) return std::unexpected(std::move(path.error()));
    // Read through a window, not whole: the journal grows with every session the player ever ran.
    auto file = kestrin::files::LineFile::open(*path);
    // No journal yet is the same as one without lines: no callback, nothing skipped.
    if (!file && file.error() == ENOENT) return 0;
    if (!file) return std::unexpected(FileError::io(file.error(), *path));
    // The end is settled before the first line is handed out, so the pass does not chase lines
    // that are appended meanwhile.
    const kestrin::files::LinePass pass = file->lines(0, file->size(), JSONL_LINE_LIMIT, std::move(stop), [&](std::string_view text) {
        if (!blank(text)) line(text);
    });
    // A stop is reported as an error because the callback may already have had some of the lines;
    // what it gathered is incomplete.
    if (pass.stopped) return std::unexpected(FileError::io(ECANCELED, *path));
    return pass.too_long;
}

void log_skipped(std::string_view name, size_t skipped) {
    if (skipped > 0) kestrin::log::info(fmt::format(fmt::runtime(text::SKIPPED_LINES), name, skipped));
}

// Same order as save_text, name check before folder, but the lines already in the journal stay and
// the new one goes after them.
std::expected<void, FileError> append_text(std::string_view name, std::string_view line) {
    auto dir = premium_dir();
    if (!dir) return std::unexpected(std::move(dir.error()));
    auto path = module_file(*dir, name, ".jsonl");
    if (!path) return std::unexpected(std::move(path.error()));
    if (auto made = make_dir(*dir); !made) return made;
    if (auto appended = append_line(*path, line); !appended)
        return std::unexpected(FileError::io(appended.error(), *path));
    return {};
}

}  // namespace detail
}  // namespace premium::files
