#pragma once
// Whole-file reads and replacements, and appending lines. A replacement writes a temporary
// sibling, forces its data to storage and renames it over the target, so a crash or power cut
// leaves the old file or the new one, never an empty or torn one.
//
// Each operation comes in two forms: one whose error is the system's description of the failure
// (for log lines), and one that keeps the error number (for callers that tell failures apart).
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrin::files {

// The operating system's description of an error number.
std::string os_error(int err);

std::expected<std::string, std::string> read_all(const std::filesystem::path& path);
// Creates (0666 before the umask) or truncates `path`, writes the bytes and forces them to storage.
std::expected<void, std::string> write_synced(const std::filesystem::path& path, std::string_view bytes);
// write_synced to `tmp`, then renames it over `target`.
std::expected<void, std::string> replace(const std::filesystem::path& target, const std::filesystem::path& tmp,
                                         std::string_view bytes);
// Forces an open file's data to storage.
std::expected<void, std::string> sync_fd(int fd);

// ---- The same, keeping the error number ----

std::expected<std::string, int> read_all_errno(const std::filesystem::path& path);
// Partial and interrupted writes are repeated; a write that takes no byte fails with EIO.
std::expected<void, int> write_synced_errno(const std::filesystem::path& path, std::string_view bytes);
// Appends `line` at the end of the file (created 0666 before the umask when missing). When the
// file is not empty and its last byte is not a line feed, a line feed goes first, so the line
// starts on a line of its own even after a writer stopped mid-line. Reads only the last byte;
// no flush to storage. Takes no lock: callers serialise their own writers.
std::expected<void, int> append_line(const std::filesystem::path& path, std::string_view line);

}  // namespace kestrin::files
