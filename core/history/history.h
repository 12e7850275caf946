#pragma once
// The shot history file: "shots.jsonl" in the data folder, one shot record per line in its JSON
// form, oldest first. Appends and single-shot rewrites are serialised by one process-wide lock;
// readers take no lock and see a rewrite whole, because it lands by renaming a complete file.
//
// A line that does not read as a record (empty, damaged, foreign, or not UTF-8) is skipped by
// readers and kept byte for byte by writers; it never costs the other lines anything. NUL bytes
// and a byte-order mark before a record (what a crash or an editor can leave) are skipped by
// readers and kept by writers, so they hide no record.
#include "core/history/record.h"

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin::history {

// Whether the operations that change the file touch it at all: on at start, set once by the
// engine before it starts any thread (off in demo mode). load_all does not look at it.
inline std::atomic<bool> PERSIST{true};

// The history file's name in the data folder.
inline constexpr std::string_view FILE_NAME = "shots.jsonl";

// Where the history file lives; none when there is no data folder (HOME unset).
std::optional<std::filesystem::path> file_path();

// Appends the record as one line, creating the folder and the file when missing. Reads only the
// file's last byte (to start on a line of its own after a torn last line), so its cost does not
// grow with the history. Errors: "HOME not set", or the system's description of the failure.
std::expected<void, std::string> append(const ShotRecord& record);

// The longest line readers take for a record, which needs a few hundred bytes: a longer line is
// damage (a run of zero bytes where writes were lost, say) and is skipped without being held.
inline constexpr size_t MAX_LINE_BYTES = 1024 * 1024;
// The largest file the operations that hold it whole take on (a rewrite, joining two histories):
// well over a million shots. A larger one is left as it is, with the error "File too large".
inline constexpr size_t MAX_WHOLE_BYTES = 512 * 1024 * 1024;

// Every record of the file, in file order. Never fails: no folder, no file or an unreadable file
// give an empty list; lines that do not read are left out. Only a regular file is read (anything
// else in its place is unreadable). An unreadable file, and the number of lines skipped, are told
// to the log once for as long as they stay the same. A large file is decoded on several threads,
// which are done when it returns.
std::vector<ShotRecord> load_all();

// A load of the whole history, shared.
struct Loaded {
    std::shared_ptr<const std::vector<ShotRecord>> records;  // never null
    // The system's error number when the history file is there but cannot be read (EINVAL: it is
    // no regular file); its shots are then missing from `records`. 0 otherwise.
    int error = 0;
    // A stop was requested before the file was read whole: `records` is then empty.
    bool stopped = false;
};

// load_all, shared: while anyone still holds the list of an earlier call and the file holds the
// same bytes as it did then, that list again (the bytes are read and compared by a hash, the lines
// not decoded). The list never changes; holders that need to change a record copy it. Every pass
// over the file ends soon after `stop` is requested, whatever the file holds.
Loaded load_shared(std::stop_token stop = {});

struct RewriteOutcome {
    std::optional<ShotRecord> record;  // the stored record after the edit; none when no line holds the shot
    bool changed = false;              // whether the edit changed any line
};

// Applies `edit` to every line that holds the shot (time byte for byte, shot number) and, when
// that changed something, replaces the file (files::replace) with its data forced to storage
// before the rename, so a crash leaves the old file or the new one. Writes nothing when
// the shot is not there or the edit changes nothing. Other lines keep their bytes (a carriage
// return before a line feed is dropped, and every line ends in a line feed). With PERSIST off:
// no record, nothing changed. Errors: "HOME not set", or the system's description of the
// failure (a missing file included); the file then keeps its old content.
std::expected<RewriteOutcome, std::string> rewrite_shot(std::string_view time, uint32_t shot_number,
                                                        const std::function<void(ShotRecord&)>& edit);

// A shot named by its identity: time text (byte for byte) and shot number.
struct ShotRef {
    std::string_view time;
    uint32_t shot_number = 0;
};

// rewrite_shot for several shots at once, with one rewrite of the file: the outcomes come in the
// order of `shots`. Errors as rewrite_shot's; on an error the file keeps its old content.
std::expected<std::vector<RewriteOutcome>, std::string> rewrite_shots(std::span<const ShotRef> shots,
                                                                     const std::function<void(ShotRecord&)>& edit);

// rewrite_shot with the edit that stores the simulator's result. Success also when no line
// holds the shot.
std::expected<void, std::string> set_gspro(std::string_view time, uint32_t shot_number, const GsproResult& result);

}  // namespace kestrin::history
