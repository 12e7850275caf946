#pragma once
// The log watcher: follows GSPro's Player.log (beside its results database) and keeps GSPro's
// location — menu, range or course — in the global state, publishing each change.
// The thread "gspro-log" runs `watch`, polling once a second; `poll` is one round of it.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/clock/clock.h"

namespace kestrin::gspro_log {

// GSPro's location; the value is the byte kept in the state and carried by events::GsproWhere.
enum class Scene : uint8_t { Menu = 0, Range = 1, Course = 2, Unknown = 255 };

// "Menu", "Range", "Course" (empty for Unknown, which is never logged).
std::string_view scene_name(Scene scene);

// The scene a log line marks, or nothing. Trailing white space (a carriage return included) is
// cut first; leading white space is kept and letter case matters.
std::optional<Scene> scene_of_line(std::string_view line);

// What is known of the followed file.
struct Tail {
    std::optional<uint64_t> inode;   // of the file last read; none before the first read
    std::filesystem::path path;
    uint64_t offset = 0;             // bytes consumed, complete lines only
    Scene scene = Scene::Unknown;    // of the last recognised line read from this file
};

// The first "Player.log" that exists beside one of the databases (newest first).
std::optional<std::filesystem::path> player_log_path(const std::vector<std::filesystem::path>& dbs);

// Reads the complete lines added since the last read and returns the tail's scene. A new file
// (another inode) or a shorter one is read again from its start. A half-written last line is left
// for a later read. On an error the offset keeps the lines consumed before it.
std::expected<Scene, std::error_code> read_scene(Tail& tail);

// What one watcher remembers between polls.
struct Watcher {
    std::optional<Tail> tail;
    Scene published = Scene::Unknown;
};

// One round of the watcher: keeps the followed log while it exists (else looks for one), reads its
// new lines and, when the location changed, logs it, stores it in the state and publishes it.
void poll(Watcher& watcher);

// The body of the thread "gspro-log": poll, sleep 1 s on `clk`, until `stop` is requested.
void watch(const clock::Clock& clk, std::stop_token stop);

}  // namespace kestrin::gspro_log
