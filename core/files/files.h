#pragma once
// Whole-file reads and replacements, and appending lines.
//
// Reads take only regular files, opened without waiting (a FIFO or a device in a file's place
// never blocks or floods the reader), and files that someone else could have put there are read
// with a limit fit for their kind.
//
// Every whole file the program writes goes through `replace`: the bytes go to a fresh hidden
// sibling, created exclusively and never through a link, forced to storage and renamed over the
// target, so a crash or power cut leaves the old file or the new one, never an empty or torn one,
// and nothing planted beside the target is written through.
//
// Each operation comes in two forms: one whose error is the system's description of the failure
// (for log lines), and one that keeps the error number (for callers that tell failures apart).
#include <cstddef>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin::files {

// The operating system's description of an error number.
std::string os_error(int err);
// The description of an error of the regular-file reads below: "not a regular file" for EINVAL,
// otherwise os_error's.
std::string read_error(int err);

// ---- Reading ----

// The whole of a regular file, without a limit: for the program's own files that grow with use
// (the shot history). EISDIR for a folder, EINVAL for anything else that is no regular file.
std::expected<std::string, std::string> read_all(const std::filesystem::path& path);
// The whole of a regular file of at most `max_bytes`: EISDIR for a folder, EINVAL for anything
// else that is no regular file (a FIFO, a device), EFBIG past `max_bytes`.
std::expected<std::string, std::string> read_regular(const std::filesystem::path& path, size_t max_bytes);

// ---- Replacing a whole file ----

// How a replacement names its temporary sibling: ".{target's name}.{8 random letters}{extension}",
// or with `short_stem` in place of the target's name when that would pass the folder's limit of a
// name's bytes (a valid name up to that limit can always be written).
struct TempName {
    std::string_view extension = ".tmp";
    std::string_view short_stem = "tmp";
};
// Replaces `target` with a file holding `bytes`. The new file has `mode` when one is given (a copy
// of another file takes that file's mode), else the mode of the regular file it replaces (a file
// kept private stays private), else that of any new file (0666 before the umask). A link at the
// target is replaced, never followed. On failure the target is as it was and no temporary file is
// left. Siblings of the target's form that an earlier replacement left behind (killed midway) are
// removed once they are an hour old.
std::expected<void, std::string> replace(const std::filesystem::path& target, std::string_view bytes,
                                         std::optional<unsigned> mode = std::nullopt, TempName temp = {});
// The mode a file written in place of `target` keeps: that of the regular file there; none when
// there is none.
std::optional<unsigned> mode_to_keep(const std::filesystem::path& target);

// The entries of a folder as paths below it, in the order the system lists them ("." and ".."
// left out). An entry the system fails to read is skipped and the listing goes on (a folder that
// keeps failing is given up after a few). Fails with the system's text when the folder cannot be
// opened.
std::expected<std::vector<std::filesystem::path>, std::string> list_folder(const std::filesystem::path& folder);

// ---- The same, keeping the error number ----

std::expected<std::string, int> read_all_errno(const std::filesystem::path& path);
std::expected<std::string, int> read_regular_errno(const std::filesystem::path& path, size_t max_bytes);
// Opens a regular file for reading, with the errors of read_regular_errno; nothing else is opened,
// so opening never blocks and never touches a device. The caller closes the descriptor.
std::expected<int, int> open_regular_errno(const std::filesystem::path& path);
std::expected<void, int> replace_errno(const std::filesystem::path& target, std::string_view bytes,
                                       std::optional<unsigned> mode = std::nullopt, TempName temp = {});
// Appends `line` at the end of the file (created 0666 before the umask when missing). When the
// file is not empty and its last byte is not a line feed, a line feed goes first, so the line
// starts on a line of its own even after a writer stopped mid-line. Reads only the last byte;
// no flush to storage. Takes no lock: callers serialise their own writers.
std::expected<void, int> append_line(const std::filesystem::path& path, std::string_view line);

}  // namespace kestrin::files
