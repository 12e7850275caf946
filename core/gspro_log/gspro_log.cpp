/*
 * Turns marker lines of the simulator's Player.log into a Scene and passes changes on to the
 * global state, the program's log and the event system. Each poll keeps or finds a Tail,
 * read_scene reads the bytes past its offset, and scene_of_line classifies each complete line, so
 * the last recognised line wins. The Tail carries inode, offset and scene from round to round, and
 * Watcher::published holds what was last announced, so a steady scene stays silent. Nothing here
 * locks a Watcher, so it must stay with one thread.
 */
#include "core/gspro_log/gspro_log.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <string>

#include "core/clock/clock.h"
#include "core/events/events.h"
#include "core/gspro_db/gspro_db.h"
#include "core/log/log.h"
#include "core/state/state.h"
#include "core/text/unicode.h"

namespace kestrin::gspro_log {

namespace fs = std::filesystem;

// ---- Recognised lines ----

namespace {

constexpr std::string_view LOG_NAME = "Player.log";
constexpr size_t READ_BUFFER = 8192;

// A failing stat counts as absent, whatever the reason: a folder that may not be searched gives
// the same answer as a missing file.
bool path_exists(const fs::path& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// Call this straight after the failed call, before another one can overwrite errno.
std::error_code last_error() { return {errno, std::system_category()}; }

struct Fd {
    int fd;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

std::string_view scene_name(Scene scene) {
    switch (scene) {
        case Scene::Menu: return "Menu";
        case Scene::Range: return "Range";
        case Scene::Course: return "Course";
        case Scene::Unknown: break;
    }
    return {};
}

std::optional<Scene> scene_of_line(std::string_view raw) {
    const std::string_view line = text::trim_end_white_space(raw);
    // The practice course is GSPro's driving range, so it is tested before any other course.
    if (line == "Loading course Practice" || line == "RangeLevelLoaded()") return Scene::Range;
    // The range test above compares whole lines, so a longer name such as "Loading course Practice
    // 2" falls through to here and gives Course.
    if (line.starts_with("Loading course ") || line.starts_with("Loading standard cour")) return Scene::Course;
    if (line.starts_with("Starting Main Init") || line == "Round End CleanUp" || line == "Reset Scene Complete" ||
        line == "End Round Button Click")
        return Scene::Menu;
    return std::nullopt;
}

// ---- Following the file ----

std::optional<fs::path> player_log_path(const std::vector<fs::path>& dbs) {
    for (const fs::path& db : dbs) {
        fs::path log = db;
        log.replace_filename(LOG_NAME);
        if (path_exists(log)) return log;
    }
    return std::nullopt;
}

std::expected<Scene, std::error_code> read_scene(Tail& tail) {
    const Fd file{::open(tail.path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) return std::unexpected(last_error());
    struct stat st;
    if (::fstat(file.fd, &st) != 0) return std::unexpected(last_error());

    const auto inode = static_cast<uint64_t>(st.st_ino);
    const auto size = static_cast<uint64_t>(st.st_size);
    // With offset 500, a size of 500 keeps the scene and reads nothing new, while a size of 120
    // starts over at 0.
    if (!tail.inode || *tail.inode != inode || size < tail.offset) {
        // A new or truncated log: its whole content decides the scene again.
        tail.inode = inode;
        tail.offset = 0;
        tail.scene = Scene::Unknown;
    }
    if (::lseek(file.fd, static_cast<off_t>(tail.offset), SEEK_SET) < 0) return std::unexpected(last_error());

    std::array<char, READ_BUFFER> buffer;
    std::string line;  // the line being assembled across reads
    while (true) {
        const ssize_t n = ::read(file.fd, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_error());
        }
        if (n == 0) break;
        std::string_view chunk(buffer.data(), static_cast<size_t>(n));
        for (size_t lf = chunk.find('\n'); lf != std::string_view::npos; lf = chunk.find('\n')) {
            line.append(chunk.substr(0, lf + 1));
            chunk.remove_prefix(lf + 1);
            // The size counts bytes carried over from earlier reads and the line feed, so the
            // offset lands on the start of a line.
            tail.offset += line.size();
            if (auto scene = scene_of_line(line)) tail.scene = *scene;
            line.clear();
        }
        line.append(chunk);
    }
    // `line` now holds a last line without its line feed: left for a later read.
    return tail.scene;
}

// ---- Watching ----

void poll(Watcher& w) {
    // Stay with the followed log while it exists; a newer installation does not take over.
    if (!w.tail || !path_exists(w.tail->path)) {
        w.tail.reset();
        if (auto path = player_log_path(gspro_db::find())) w.tail = Tail{.path = std::move(*path)};
    }

    Scene current = Scene::Unknown;
    if (w.tail) {
        // A failed read leaves `current` Unknown, so the location is withdrawn; the Tail keeps its
        // scene, and the next good read brings it back.
        if (auto scene = read_scene(*w.tail)) current = *scene;
    }

    const auto byte = static_cast<uint8_t>(current);
    if (current != Scene::Unknown && current != w.published) {
        log::gspro(fmt::format("GSPro is in: {}", scene_name(current)));
        // The state changes before the event goes out, so a receiver that looks at the state finds
        // the new value.
        state::lock()->gspro_where = byte;
        events::publish(events::GsproWhere{byte});
    } else if (current == Scene::Unknown && w.published != Scene::Unknown) {
        state::lock()->gspro_where.reset();
        events::publish(events::GsproWhere{byte});
    }
    w.published = current;
}

void watch(const clock::Clock& clk, std::stop_token stop) {
    Watcher w;
    while (!stop.stop_requested()) {
        poll(w);
        // The token is not passed to the sleep, so a stop requested meanwhile is noticed once
        // sleep_for returns.
        clk.sleep_for(std::chrono::seconds(1));
    }
}

}  // namespace kestrin::gspro_log
