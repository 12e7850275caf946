#pragma once
// Whole-file reads and replacements. A replacement writes a temporary sibling, forces its data
// to storage and renames it over the target, so a crash or power cut leaves the old file or the
// new one, never an empty or torn one.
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

}  // namespace kestrin::files
