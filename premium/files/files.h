#pragma once
// The training files: the folder "premium" in the data folder and the two ways its files are
// kept. A whole-file store ("{name}.json", pretty JSON) is replaced through a temporary sibling,
// forced to storage before the rename (kestrin::files::replace); an unreadable one is set aside as "{name}.json.bad" and
// the defaults are used. A JSON-lines store ("{name}.jsonl", one compact object per line) is
// only appended; unreadable lines are skipped and left in place.
//
// No operation keeps a file open or takes a lock: each file has exactly one writing thread (the
// bag worker for the bag, the session thread for the journal). Errors are returned, never logged,
// except the two that are logged and then treated as success (a set-aside file, skipped lines).
//
// A stored type T provides `static std::expected<T, kestrin::json::Error> from_json(const
// kestrin::json::Value&)` (the error's position is where reading stopped) and
// `kestrin::json::Value to_json() const`; a whole-file type is also default-constructible.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/json/json.h"

namespace premium::files {

struct FileError {
    enum class Kind : uint8_t { NoDataFolder, BadModuleName, Io, NotJson };
    Kind kind = Kind::NoDataFolder;
    std::string name;             // BadModuleName: the name; NotJson: the module name
    int err = 0;                  // Io: the error number
    std::filesystem::path path;   // Io: the path it concerns
    std::string detail;           // NotJson: the writer's error

    static FileError no_data_folder() { return {}; }
    static FileError bad_module_name(std::string name) { return {Kind::BadModuleName, std::move(name)}; }
    static FileError io(int err, std::filesystem::path path) { return {Kind::Io, {}, err, std::move(path)}; }

    // "no data folder", "bad module name", the I/O error's kind ("entity not found",
    // "permission denied", …; no number, no path) or "not JSON". What log lines carry.
    std::string text() const;
};

// The size past which a whole-file store is unreadable (set aside, the defaults used): a bag of a
// few dozen clubs takes a few kilobytes.
inline constexpr size_t WHOLE_FILE_LIMIT = 256 * 1024;
// The longest line of a JSON-lines store that is read: a record takes a few hundred bytes (a start
// record at most a bag's worth), so a longer line is damage.
inline constexpr size_t JSONL_LINE_LIMIT = 1024 * 1024;

// The text of an I/O error's kind for an error number ("entity not found" for ENOENT).
std::string_view io_kind_text(int err);

// The data folder joined with "premium"; NoDataFolder without a home folder. Creates nothing.
std::expected<std::filesystem::path, FileError> premium_dir();
// `folder` / (name + extension); BadModuleName unless the name is non-empty and made only of
// 0-9, a-z, "_" and "-".
std::expected<std::filesystem::path, FileError> module_file(const std::filesystem::path& folder,
                                                            std::string_view name, std::string_view extension);

// Appends the bytes so that they start on a line of their own; no flush to storage.
std::expected<void, int> append_line(const std::filesystem::path& path, std::string_view bytes);

// "Premium: {name}.json can't be read (line {l}, column {c}), kept as {name}.json.bad; using the defaults"
std::string corrupt_json_line(std::string_view name, const kestrin::json::Error& error);

// ---- Untyped steps behind the typed operations below ----
namespace detail {
// The bytes of "{name}.json"; none when the file does not exist, or was larger than
// WHOLE_FILE_LIMIT and has been set aside.
std::expected<std::optional<std::string>, FileError> read_json_file(std::string_view name);
// Renames "{name}.json" to "{name}.json.bad" and logs corrupt_json_line.
std::expected<void, FileError> set_aside(std::string_view name, const kestrin::json::Error& error);
std::expected<void, FileError> save_text(std::string_view name, std::string_view text);
// Calls `line` with each line of "{name}.jsonl" that is not blank (only ASCII white space), in
// file order: split at line feeds, a piece after the last line feed counting as a line. Returns how
// many lines were longer than JSONL_LINE_LIMIT (passed over, never held); nothing is called when
// the file does not exist. Io with ECANCELED when `stop` was requested before the end.
std::expected<size_t, FileError> for_each_jsonl_line(std::string_view name, std::stop_token stop,
                                                     const std::function<void(std::string_view)>& line);
// Logs the skipped-lines text when `skipped` is above 0.
void log_skipped(std::string_view name, size_t skipped);
std::expected<void, FileError> append_text(std::string_view name, std::string_view line);
}  // namespace detail

// "{name}.json" as a T: the default when the file is missing (nothing created, nothing logged);
// an unreadable file (also one larger than WHOLE_FILE_LIMIT) is renamed to "{name}.json.bad"
// (replacing an earlier one), logged, and gives the default. Io when the file cannot be read or
// set aside, or is no regular file (EINVAL; EISDIR for a folder).
template <class T>
std::expected<T, FileError> load_json(std::string_view name) {
    auto bytes = detail::read_json_file(name);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    if (!*bytes) return T{};
    auto value = kestrin::json::parse(**bytes);
    std::expected<T, kestrin::json::Error> read =
        value ? T::from_json(*value) : std::expected<T, kestrin::json::Error>(std::unexpected(value.error()));
    if (read) return std::move(*read);
    if (auto moved = detail::set_aside(name, read.error()); !moved) return std::unexpected(std::move(moved.error()));
    return T{};
}

// Replaces "{name}.json" with the pretty form of `value` (two-blank indent, no final line feed),
// creating the premium folder when missing, through the program's one safe replacement
// (kestrin::files::replace). A failure is Io with the ".json" path; it leaves the old file and no
// temporary file.
template <class T>
std::expected<void, FileError> save_json(std::string_view name, const T& value) {
    return detail::save_text(name, kestrin::json::write(value.to_json(), kestrin::json::Style::Pretty));
}

// Every readable line of "{name}.jsonl" as a T, in file order; none when the file is missing.
// Io when it is no regular file (EINVAL; EISDIR for a folder). Linear in the file's bytes, and
// read through a window, not held whole. Blank lines are passed over; lines that do not read (a
// line longer than JSONL_LINE_LIMIT among them) are counted, left in the file and logged once:
// "Premium: {name}.jsonl: {count} line(s) can't be read, skipped and left in the file". Once
// `stop` is requested the read ends at its next window with Io ECANCELED, and logs nothing.
template <class T>
std::expected<std::vector<T>, FileError> read_jsonl(std::string_view name, std::stop_token stop = {}) {
    std::vector<T> out;
    size_t skipped = 0;
    auto too_long = detail::for_each_jsonl_line(name, std::move(stop), [&](std::string_view line) {
        auto value = kestrin::json::parse(line);
        if (!value) {
            ++skipped;
            return;
        }
        auto record = T::from_json(*value);
        if (!record) {
            ++skipped;
            return;
        }
        out.push_back(std::move(*record));
    });
    if (!too_long) return std::unexpected(std::move(too_long.error()));
    detail::log_skipped(name, skipped + *too_long);
    return out;
}

// Appends the compact form of `record` and a line feed to "{name}.jsonl", creating the premium
// folder when missing.
template <class T>
std::expected<void, FileError> append_jsonl(std::string_view name, const T& record) {
    std::string line = kestrin::json::write(record.to_json(), kestrin::json::Style::Compact);
    line += '\n';
    return detail::append_text(name, line);
}

}  // namespace premium::files
