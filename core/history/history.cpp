#include "core/history/history.h"

#include "core/files/files.h"
#include "core/history/read.h"
#include "core/settings/settings.h"
#include "core/text/texts.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <unordered_map>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrin::history {

namespace {

// The history lock: held around every read-modify-write of the file so that an append never
// interleaves with a rewrite and no rewrite drops an appended line. It is the innermost lock.
std::mutex& history_lock() {
    static std::mutex m;
    return m;
}

std::unexpected<std::string> home_not_set() { return std::unexpected(std::string(text::HOME_NOT_SET)); }

// Appends under the lock; `line` ends in a line feed.
std::expected<void, std::string> append_line(const std::filesystem::path& path, const std::string& line) {
    std::lock_guard guard(history_lock());
    if (auto a = files::append_line(path, line); !a) return std::unexpected(files::os_error(a.error()));
    return {};
}

}  // namespace

std::optional<std::filesystem::path> file_path() {
    auto dir = settings::Settings::data_dir();
    if (!dir) return std::nullopt;
    return *dir / FILE_NAME;
}

std::expected<void, std::string> append(const ShotRecord& record) {
    if (!PERSIST.load()) return {};
    auto path = file_path();
    if (!path) return home_not_set();
    std::error_code ec;
    std::filesystem::create_directories(path->parent_path(), ec);
    if (ec) return std::unexpected(ec.message());
    std::string line = to_json(record);
    line.push_back('\n');
    return append_line(*path, std::move(line));
}

std::expected<RewriteOutcome, std::string> rewrite_shot(std::string_view time, uint32_t shot_number,
                                                        const std::function<void(ShotRecord&)>& edit) {
    const ShotRef shot{time, shot_number};
    auto outcomes = rewrite_shots(std::span(&shot, 1), edit);
    if (!outcomes) return std::unexpected(std::move(outcomes.error()));
    if (outcomes->empty()) return RewriteOutcome{};
    return std::move(outcomes->front());
}

std::expected<std::vector<RewriteOutcome>, std::string> rewrite_shots(std::span<const ShotRef> shots,
                                                                     const std::function<void(ShotRecord&)>& edit) {
    if (!PERSIST.load()) return std::vector<RewriteOutcome>(shots.size());
    auto path = file_path();
    if (!path) return home_not_set();

    // Each shot asked for once; a shot named twice shares its outcome.
    struct Hash {
        size_t operator()(const std::pair<std::string_view, uint32_t>& k) const noexcept {
            return std::hash<std::string_view>()(k.first) ^ (static_cast<size_t>(k.second) * 0x9E3779B97F4A7C15ull);
        }
    };
    std::unordered_map<std::pair<std::string_view, uint32_t>, size_t, Hash> wanted;
    std::vector<size_t> slot(shots.size());
    for (size_t i = 0; i < shots.size(); ++i)
        slot[i] = wanted.try_emplace({shots[i].time, shots[i].shot_number}, wanted.size()).first->second;
    std::vector<RewriteOutcome> found(wanted.size());

    std::lock_guard guard(history_lock());
    // Held whole, so within a limit; only a regular file (nothing in its place may block the
    // writers waiting for the lock).
    auto bytes = files::read_regular_errno(*path, MAX_WHOLE_BYTES);
    if (!bytes) return std::unexpected(files::read_error(bytes.error()));

    bool any_changed = false;
    std::string content;
    content.reserve(bytes->size() + 64 * wanted.size());
    detail::for_each_line(*bytes, [&](std::string_view line) {
        // Damage before a record is skipped to read it and kept when it is written back.
        const size_t damage = detail::damaged_start(line);
        ShotRecord stored;
        const bool record = line.size() <= MAX_LINE_BYTES && detail::read_record(line.substr(damage), stored);
        auto it = record ? wanted.find({stored.time, stored.shot_number}) : wanted.end();
        if (it != wanted.end()) {
            ShotRecord copy = stored;
            edit(copy);
            RewriteOutcome& outcome = found[it->second];
            if (!(copy == stored)) outcome.changed = any_changed = true;
            content += line.substr(0, damage);
            content += to_json(copy);
            outcome.record = std::move(copy);
        } else {
            content += line;
        }
        content.push_back('\n');
    });

    std::vector<RewriteOutcome> out;
    out.reserve(shots.size());
    for (size_t i = 0; i < shots.size(); ++i) out.push_back(found[slot[i]]);
    if (!any_changed) return out;

    if (auto r = files::replace(*path, content); !r) return std::unexpected(std::move(r.error()));
    return out;
}

std::expected<void, std::string> set_gspro(std::string_view time, uint32_t shot_number, const GsproResult& result) {
    auto r = rewrite_shot(time, shot_number, [&](ShotRecord& record) { record.gspro = result; });
    if (!r) return std::unexpected(std::move(r.error()));
    return {};
}

}  // namespace kestrin::history
