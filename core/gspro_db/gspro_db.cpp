/*
 * Polls a SQLite database for new result rows and pairs each with a shot by speed and launch
 * angle. watch calls poll once per round; poll takes the newest database from find, reads its top
 * row with read_last_shot and passes the text to handle_result when the ID has changed. That tries
 * the session's shots first and the last shot second, both through match_result, which also
 * converts the distances to metres. The Watcher carries the last ID from round to round, while the
 * search and the database connection start afresh each time.
 */
#include "core/gspro_db/gspro_db.h"


#include <fmt/format.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <system_error>

#include "core/clock/clock.h"
#include "core/files/files.h"
#include "core/json/json.h"
#include "core/log/log.h"
#include "core/num/num.h"

namespace kestrin::gspro_db {

namespace fs = std::filesystem;

// ---- ShotData ----

namespace {

// Where GSPro keeps its database: in a Windows prefix (a CrossOver bottle or a Wine prefix), on
// its drive C, below a user folder.
constexpr std::string_view BOTTLES = ".cxoffice";
constexpr std::string_view WINE = ".wine";
constexpr std::string_view DRIVE = "drive_c";
constexpr std::string_view USERS = "users";
constexpr std::string_view DB_IN_USER = "AppData/LocalLow/GSPro/GSPro/GSPro.db";

constexpr std::string_view QUERY = "SELECT ID, ShotData FROM LastShot ORDER BY ID DESC LIMIT 1";
constexpr int BUSY_TIMEOUT_MS = 200;

constexpr double KMH_PER_MPH = 1.609344;
constexpr double METRES_PER_YARD = 0.9144;
constexpr double SPEED_SHARE = 0.02;
// Keeps the tolerance usable at low speeds, where the share alone is tiny: at 5 mph it is 0.1 +
// 0.3 = 0.4.
constexpr double SPEED_SLACK = 0.3;
constexpr double LAUNCH_TOLERANCE = 0.6;

// Values as they stand in the text, before any unit conversion. Optional members that are absent
// stay 0, except distance_to_pin, which stays empty.
struct ShotData {
    double carry = 0;
    double total_distance = 0;
    double ball_speed = 0;
    double vla = 0;
    double decent = 0;
    double peak_height = 0;
    double offline = 0;
    std::optional<double> distance_to_pin;
};

// Strict: an object whose known members are numbers (DistanceToPin may be null), each given at
// most once, with Carry, TotalDistance, BallSpeed and VLA present. Unknown members are ignored.
std::optional<ShotData> parse_shot_data(std::string_view text) {
    auto value = json::parse(text);  // bounded nesting, nothing but white space after the object
    if (!value || !value->is_object()) return std::nullopt;

    ShotData d;
    // Indexed by Field and sized by Other, so Other must remain the last enumerator and new fields
    // go before it.
    std::array<bool, static_cast<size_t>(Field::Other)> given{};
    for (const json::Member& m : value->members()) {
        const Field field = shot_data_field(m.key);
        // Must come before the lookup below: Other's index is 8, one past the end of the array.
        if (field == Field::Other) continue;
        bool& was_given = given[static_cast<size_t>(field)];
        if (was_given) return std::nullopt;
        // Set before the value is looked at, so a null DistanceToPin followed by a second one is
        // still rejected as a duplicate.
        was_given = true;
        if (field == Field::DistanceToPin && m.value.is_null()) continue;
        if (!m.value.is_number()) return std::nullopt;
        const double v = m.value.as_f64();
        if (!std::isfinite(v)) return std::nullopt;
        switch (field) {
            case Field::Carry: d.carry = v; break;
            case Field::TotalDistance: d.total_distance = v; break;
            case Field::BallSpeed: d.ball_speed = v; break;
            case Field::VLA: d.vla = v; break;
            case Field::Decent: d.decent = v; break;
            case Field::PeakHeight: d.peak_height = v; break;
            case Field::Offline: d.offline = v; break;
            case Field::DistanceToPin: d.distance_to_pin = v; break;
            case Field::Other: break;
        }
    }
    // Without this check a missing member would pass as a real 0: a text lacking VLA could match a
    // shot launched at 0.5 degrees.
    for (Field required : {Field::Carry, Field::TotalDistance, Field::BallSpeed, Field::VLA})
        if (!given[static_cast<size_t>(required)]) return std::nullopt;
    return d;
}

// The bounds are inclusive, and a NaN on either side compares false, so it never matches.
bool within(double value, double expected, double tolerance) { return std::abs(value - expected) <= tolerance; }

}  // namespace

// The comparison is exact and case-sensitive: "vla" gives Other.
Field shot_data_field(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, Field>, 8> NAMES{{
        {"Carry", Field::Carry},
        {"TotalDistance", Field::TotalDistance},
        {"BallSpeed", Field::BallSpeed},
        {"VLA", Field::VLA},
        {"Decent", Field::Decent},
        {"PeakHeight", Field::PeakHeight},
        {"Offline", Field::Offline},
        {"DistanceToPin", Field::DistanceToPin},
    }};
    for (const auto& [n, f] : NAMES)
        if (n == name) return f;
    return Field::Other;
}

// ---- Finding the databases ----

std::vector<fs::path> windows_drives() {
    std::vector<fs::path> drives;
    auto add = [&](fs::path drive) {
        std::error_code ec;
        // Equal paths are caught first because equivalent reports an error, and false, for folders
        // that do not exist. For existing ones it also catches two spellings or a symbolic link,
        // such as WINEPREFIX pointing at the default prefix.
        for (const auto& known : drives)
            if (known == drive || fs::equivalent(known, drive, ec)) return;
        drives.push_back(std::move(drive));
    };
    const char* home = std::getenv("HOME");
    if (home) {
        for (const fs::path& bottle : files::list_folder(fs::path(home) / BOTTLES).value_or(std::vector<fs::path>{}))
            add(bottle / DRIVE);
    }
    // An empty WINEPREFIX counts as unset; otherwise it would yield the relative path "drive_c".
    if (const char* prefix = std::getenv("WINEPREFIX"); prefix && *prefix) add(fs::path(prefix) / DRIVE);
    if (home) add(fs::path(home) / WINE / DRIVE);
    return drives;
}

std::vector<fs::path> find() {
    struct Candidate {
        fs::path path;
        fs::file_time_type modified;
    };
    std::vector<Candidate> found;
    // Folders that cannot be listed, and entries that cannot be read, are skipped.
    for (const fs::path& drive : windows_drives()) {
        const auto users = files::list_folder(drive / USERS);
        for (const fs::path& user : users.value_or(std::vector<fs::path>{})) {
            fs::path db = user / DB_IN_USER;
            std::error_code time_ec;
            // This also serves as the existence test, since a missing file sets time_ec. Taking
            // the time once keeps the sort order consistent even if a file is written meanwhile.
            const auto modified = fs::last_write_time(db, time_ec);  // follows symbolic links
            if (!time_ec) found.push_back({std::move(db), modified});
        }
    }
    std::stable_sort(found.begin(), found.end(),
                     [](const Candidate& a, const Candidate& b) { return a.modified > b.modified; });

    std::vector<fs::path> paths;
    paths.reserve(found.size());
    for (Candidate& c : found) paths.push_back(std::move(c.path));
    return paths;
}

// ---- Reading the newest row ----

namespace {

struct CloseDb {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct FinalizeStmt {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};

// The handle is null when SQLite could not allocate a connection, and then only the code is left
// to describe. Otherwise the text belongs to the connection's latest call, so ask before making
// another one.
std::string error_text(sqlite3* db, int rc) { return db ? sqlite3_errmsg(db) : sqlite3_errstr(rc); }

std::string_view type_name(int type) {
    switch (type) {
        case SQLITE_INTEGER: return "integer";
        case SQLITE_FLOAT: return "real";
        case SQLITE_TEXT: return "text";
        case SQLITE_BLOB: return "blob";
        default: return "null";
    }
}

}  // namespace

std::expected<std::optional<Row>, std::string> read_last_shot(const fs::path& path) {
    // The system's SQLite is built to read "file:" names as URIs even without SQLITE_OPEN_URI, so
    // a relative path is anchored at "./": a bottle or user folder can then never select a URI
    // mode, a VFS or another file, and an empty path never opens a temporary database.
    std::string name = path.string();
    if (!name.starts_with('/')) name.insert(0, "./");

    sqlite3* raw = nullptr;
    const int open_rc = sqlite3_open_v2(name.c_str(), &raw, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    // Takes ownership before the result is checked: a failed open usually still leaves a handle,
    // which holds the error message and has to be closed.
    std::unique_ptr<sqlite3, CloseDb> db(raw);
    if (open_rc != SQLITE_OK) return std::unexpected(error_text(db.get(), open_rc));
    sqlite3_busy_timeout(db.get(), BUSY_TIMEOUT_MS);

    sqlite3_stmt* raw_stmt = nullptr;
    if (sqlite3_prepare_v2(db.get(), QUERY.data(), static_cast<int>(QUERY.size()), &raw_stmt, nullptr) != SQLITE_OK)
        return std::unexpected(error_text(db.get(), SQLITE_ERROR));
    // Declared after db so that it is destroyed first; sqlite3_close refuses to close a connection
    // that still has a statement open.
    std::unique_ptr<sqlite3_stmt, FinalizeStmt> stmt(raw_stmt);

    const int rc = sqlite3_step(stmt.get());
    if (rc == SQLITE_DONE) return std::optional<Row>();
    if (rc != SQLITE_ROW) return std::unexpected(error_text(db.get(), rc));

    // A SQLite column can hold a value of another type than the declared one, and the accessors
    // below would silently convert it. The types are therefore checked first: a NULL ShotData ends
    // as "column ShotData holds null, not text".
    const int id_type = sqlite3_column_type(stmt.get(), 0);
    if (id_type != SQLITE_INTEGER)
        return std::unexpected(fmt::format("column ID holds {}, not an integer", type_name(id_type)));
    const int data_type = sqlite3_column_type(stmt.get(), 1);
    if (data_type != SQLITE_TEXT)
        return std::unexpected(fmt::format("column ShotData holds {}, not text", type_name(data_type)));

    const int64_t id = sqlite3_column_int64(stmt.get(), 0);
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), 1));
    // Asked after sqlite3_column_text, so the count is that of the UTF-8 text just fetched. The
    // bytes are copied into the Row because the pointer dies with the statement.
    const int bytes = sqlite3_column_bytes(stmt.get(), 1);
    return std::optional<Row>(Row{id, std::string(text ? text : "", static_cast<size_t>(bytes))});
}

// ---- Matching ----

std::optional<GsproResult> match_result(std::string_view text, double speed, double vla) {
    const auto d = parse_shot_data(text);
    if (!d) return std::nullopt;

    // For a shot of 100 mph, kmh is 160.93. A BallSpeed from about 157.4 to 164.5 then reads as
    // km/h, one from 97.7 to 102.3 as mph, and anything else is no match.
    const double kmh = speed * KMH_PER_MPH;
    const bool metric = within(d->ball_speed, kmh, SPEED_SHARE * std::abs(kmh) + SPEED_SLACK);
    const bool imperial = within(d->ball_speed, speed, SPEED_SHARE * std::abs(speed) + SPEED_SLACK);
    if (!(metric || imperial) || !within(d->vla, vla, LAUNCH_TOLERANCE)) return std::nullopt;

    // Both readings can hold at very low speeds: for 0.5 mph (0.80 km/h), a BallSpeed of 0.65 fits
    // either, and metric decides. On the mph reading a carry of 150 becomes 137.16 m. The descent
    // value is not a distance and goes over unscaled.
    const double factor = metric ? 1.0 : METRES_PER_YARD;
    GsproResult r;
    r.carry = d->carry * factor;
    r.total = d->total_distance * factor;
    r.side = d->offline * factor;
    r.apex = d->peak_height * factor;
    r.descent = d->decent;
    // Null, absent, zero and negative distances all leave to_pin empty, so result_text omits that
    // part.
    if (d->distance_to_pin && *d->distance_to_pin > 0) r.to_pin = *d->distance_to_pin * factor;
    return r;
}

std::optional<state::ShotMatch> find_matching_shot(const std::vector<history::ShotRecord>& newest_first,
                                                   std::string_view text) {
    for (const history::ShotRecord& shot : newest_first) {
        // Without this, the newer of two similar shots would keep catching texts although it
        // already has its result, and the older one would get none.
        if (shot.gspro) continue;
        if (auto r = match_result(text, shot.ball.Speed, shot.ball.VLA))
            return state::ShotMatch{events::ShotId{shot.time, shot.shot_number}, *r};
    }
    return std::nullopt;
}

std::string result_text(const GsproResult& r) {
    std::string text = fmt::format("carry {} m, total {} m, apex {} m, offline {} m", numtext::fixed(1, r.carry),
                                   numtext::fixed(1, r.total), numtext::fixed(1, r.apex), numtext::fixed(1, r.side));
    if (r.to_pin) text += fmt::format(", {} m to the pin", numtext::fixed(0, *r.to_pin));
    return text;
}

// ---- Handling ----

void handle_result(std::string_view text, const Deliver& deliver) {
    if (auto match = state::match_recent_shot(text, find_matching_shot)) {
        log::gspro(fmt::format("GSPro result: {}", result_text(match->second)));
        deliver(match->first, match->second);
        // Returning here keeps the fallback below from delivering the same text a second time.
        return;
    }
    // The last shot also covers a test shot, which never joins the session.
    const auto last = state::last_shot_speed_vla();
    if (!last) return;
    const auto result = match_result(text, last->first, last->second);
    if (!result) return;
    log::gspro(fmt::format("GSPro result of a shot not in the session (e.g. a test shot): {}", result_text(*result)));
    // No identity goes along, which tells the receiver that the result belongs to no session shot.
    deliver(std::nullopt, *result);
}

void poll(Watcher& w, const Deliver& deliver) {
    const std::vector<fs::path> dbs = find();
    if (dbs.empty()) return;
    const auto read = read_last_shot(dbs.front());
    if (!read) {
        // A failed read leaves seen and last_id as they were, so a new row that arrives meanwhile
        // is still handled once reading works again, provided it is still the top one. The flag is
        // not reset by a later success.
        if (!w.error_logged) {
            log::gspro(fmt::format("Could not read GSPro's results ({})", log::escape_controls(read.error())));
            w.error_logged = true;
        }
        return;
    }
    if (!*read) return;
    const auto& [id, text] = **read;
    // Any change of ID counts, including a smaller one. With IDs 7, 7, 8 over three polls, only
    // the third is handled: the first sets the starting point and the second is unchanged.
    if (w.seen && id != w.last_id) handle_result(text, deliver);
    w.seen = true;
    // Updated even when the text matched nothing, so such a row is tried once and not again on
    // each poll.
    w.last_id = id;
}

void watch(const Deliver& deliver, const clock::Clock& clk, std::stop_token stop) {
    Watcher w;
    for (;;) {
        clk.sleep_for(std::chrono::seconds(1));
        // Checked between sleep and poll, so a stop requested during the sleep ends the loop
        // before the database is touched again.
        if (stop.stop_requested()) return;
        poll(w, deliver);
    }
}

}  // namespace kestrin::gspro_db
