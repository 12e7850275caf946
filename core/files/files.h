#pragma once
// Whole-file reads and replacements, and appending lines. A replacement writes a temporary
// sibling, forces its data to storage and renames it over the target, so a crash or power cut
// leaves the old file or the new one, never an empty or torn one.
//
// Each operation comes in two forms: one whose error is the system's description of the failure
// (for log lines), and one that keeps the error number (for callers that tell failures apart).
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin::files {

// The operating system's description of an error number.
std::string os_error(int err);

std::expected<std::string, std::string> read_all(const std::filesystem::path& path);
// Creates (0666 before the umask) or truncates `path`, writes the bytes and forces them to storage.
// With `mode`, the file has exactly that mode before the first byte is written.
std::expected<void, std::string> write_synced(const std::filesystem::path& path, std::string_view bytes,
                                              std::optional<unsigned> mode = std::nullopt);
// The mode a file written in place of `target` takes: that of the regular file there, so a
// replacement neither widens nor narrows who may read it; none when there is none.
std::optional<unsigned> mode_to_keep(const std::filesystem::path& target);
// write_synced to `tmp`, then renames it over `target`. The new file keeps the mode of the file it
// replaces (a file kept private stays private). On failure `tmp` is removed and `target` is as it
// was.
std::expected<void, std::string> replace(const std::filesystem::path& target, const std::filesystem::path& tmp,
                                         std::string_view bytes);
// replace, but the new file has `mode` whatever the file it replaces had (a copy of another file
// takes that file's mode); without one, the mode of any new file.
std::expected<void, std::string> replace_as(const std::filesystem::path& target, const std::filesystem::path& tmp,
                                            std::string_view bytes, std::optional<unsigned> mode);
// Forces an open file's data to storage.
std::expected<void, std::string> sync_fd(int fd);

// The entries of a folder as paths below it, in the order the system lists them ("." and ".."
// left out). An entry the system fails to read is skipped and the listing goes on (a folder that
// keeps failing is given up after a few). Fails with the system's text when the folder cannot be
// opened.
std::expected<std::vector<std::filesystem::path>, std::string> list_folder(const std::filesystem::path& folder);

// ---- The same, keeping the error number ----

std::expected<std::string, int> read_all_errno(const std::filesystem::path& path);
// read_all_errno of a regular file only, never blocking on what is not one: EISDIR for a folder,
// EINVAL for anything else that is no regular file (a FIFO, a device), EFBIG past `max_bytes`.
std::expected<std::string, int> read_regular_errno(const std::filesystem::path& path, size_t max_bytes);
// Partial and interrupted writes are repeated; a write that takes no byte fails with EIO.
std::expected<void, int> write_synced_errno(const std::filesystem::path& path, std::string_view bytes,
                                           std::optional<unsigned> mode = std::nullopt);
// replace, keeping the error number.
std::expected<void, int> replace_errno(const std::filesystem::path& target, const std::filesystem::path& tmp,
                                       std::string_view bytes);
// Appends `line` at the end of the file (created 0666 before the umask when missing). When the
// file is not empty and its last byte is not a line feed, a line feed goes first, so the line
// starts on a line of its own even after a writer stopped mid-line. Reads only the last byte;
// no flush to storage. Takes no lock: callers serialise their own writers.
std::expected<void, int> append_line(const std::filesystem::path& path, std::string_view line);

}  // namespace kestrin::files
