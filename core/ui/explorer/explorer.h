#pragma once
// The shots explorer: the "shots" page, which shows the shot history as pages of tiles.
//
// What it offers, top down:
// - shot keys, the flight store (one flight-model run per shot, shared by the summaries and the
//   3D tile's paths) and the immutable shot lists that every tile draws from;
// - the tile-kind interface, its process-wide registry and the tile view a tile draws with;
// - the per-tile and per-type state stores;
// - the club list and club colours shared by all tiles;
// - the tile configurations kept in the settings tile (what a dispersion tile shows, …);
// - the grid of a page of tiles, the first-fit placement and the queued tile edits;
// - the page tabs and page actions;
// - the CSV export;
// - the explorer state that outlives a frame and the shots page itself.
//
// Everything that decides something (grids, placements, edits, filters, picks, labels) is a pure
// function here and is tested without a window; the drawing functions only paint it. Drawing
// runs on the main thread inside the ImGui frame of the main window (or of an overlay window).
// Sizes are points unless said otherwise; pixels are points times the interface scale.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "core/channel/channel.h"
#include "core/clock/clock.h"
#include "core/events/events.h"
#include "core/flight/flight.h"
#include "core/history/csv.h"
#include "core/history/history.h"
#include "core/history/record.h"
#include "core/settings/settings.h"
#include "core/ui/kit/kit.h"
#include "core/ui/page/page.h"
#include "core/ui/pages/platform.h"
#include "imgui.h"

namespace kestrin::ui::explorer {

// =============================================================================================
// Shot keys

// A shot's identity in picks, selections, caches and tile state: its stored time text (byte for
// byte) and its shot number. Ordered by time text, then number.
struct ShotKey {
    std::string time;
    uint32_t number = 0;

    static ShotKey of(const history::ShotRecord& shot) { return {shot.time, shot.shot_number}; }
    bool is(const history::ShotRecord& shot) const { return shot.same_shot(time, number); }
    auto operator<=>(const ShotKey&) const = default;
    bool operator==(const ShotKey&) const = default;
};

struct ShotKeyHash {
    size_t operator()(const ShotKey& k) const noexcept;
};

// =============================================================================================
// Flight summaries and the flight store

// Five distances of a shot in metres, in the order of history::Distances. A summary whose model
// flight is not computed yet holds NaN in every field (see `ready`); tiles show such a shot's
// distances as missing values.
struct FlightSummary {
    double carry = 0;
    double total = 0;
    double carry_side = 0;
    double total_side = 0;
    double apex = 0;
    bool operator==(const FlightSummary&) const = default;
};
FlightSummary not_ready_summary();
inline bool ready(const FlightSummary& s) { return s.carry == s.carry; }

// The points of a path as its users read them, one decoded point at a time (see PathPoints).
// Does not own them: it reads the points of a PathPoints that outlives it.
class PointsView {
public:
    using Point = std::array<float, 3>;

    size_t size() const { return block_ ? block_->count : 0; }
    bool empty() const { return size() == 0; }
    Point operator[](size_t k) const {
        const uint16_t* q = codes_ + 3 * k;
        return {decode(0, q[0]) + static_cast<float>(q[2]) * block_->shear, decode(1, q[1]), decode(2, q[2])};
    }
    Point front() const { return (*this)[0]; }
    Point back() const { return (*this)[size() - 1]; }
    // The same for every view of the same points, and for no other points while they live.
    const void* id() const { return block_; }
    // The largest distance from 0 a height (axis 1) or a distance (axis 2) of these points can
    // have, from the range their codes span.
    float reach(int axis) const {
        if (!block_) return 0;
        const float a = block_->origin[axis], b = a + static_cast<float>(NOT_A_NUMBER - 1) * block_->step[axis];
        return std::max(std::fabs(a), std::fabs(b));
    }

    class iterator {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = Point;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Point;
        iterator() = default;
        iterator(const PointsView* view, size_t k) : view_(view), k_(k) {}
        Point operator*() const { return (*view_)[k_]; }
        iterator& operator++() { return ++k_, *this; }
        iterator operator++(int) { return {view_, k_++}; }
        bool operator==(const iterator& o) const { return k_ == o.k_; }

    private:
        const PointsView* view_ = nullptr;
        size_t k_ = 0;
    };
    using const_iterator = iterator;
    iterator begin() const { return {this, 0}; }
    iterator end() const { return {this, size()}; }

    // Equal when every decoded point is (bit for bit).
    bool operator==(const PointsView& other) const;

protected:
    // Codes 0 … NOT_A_NUMBER - 1 are steps above the axis's least value; NOT_A_NUMBER a coordinate
    // that was not a number.
    static constexpr uint16_t NOT_A_NUMBER = 0xFFFF;
    struct Block {
        uint32_t count = 0;
        float origin[3] = {0, 0, 0};
        float step[3] = {0, 0, 0};
        float shear = 0;  // x per step of z: a reshaped path's side grows with the distance
        // Then 3 × count codes (x, y, z of each point), unless they are another block's.
    };
    float decode(int axis, uint16_t q) const {
        if (q == NOT_A_NUMBER) return std::numeric_limits<float>::quiet_NaN();
        return block_->origin[axis] + static_cast<float>(q) * block_->step[axis];
    }
    const Block* block_ = nullptr;
    const uint16_t* codes_ = nullptr;
};

// A path's points in 6 bytes each and one allocation: per axis, a 16-bit number of equal steps
// from the axis's least to its greatest value. A long history holds some hundred thousand paths
// of about eighty points, which as floats took most of the program's memory. A coordinate reads
// back within half a step (1/131,068 of the axis's span: 3 mm over 400 m). Coordinates beyond
// ±MAX_COORD, infinite ones too (an untrusted record's, never a ball's), are taken at that bound so
// that no step or sum overflows; one that is not a number reads back as NaN. A reshaped path
// reads the codes of the path it was reshaped from, with steps of its own. Immutable once made.
class PathPoints : public PointsView {
public:
    static constexpr float MAX_COORD = 1.0e6f;

    PathPoints() = default;
    explicit PathPoints(std::span<const Point> points);
    PathPoints(std::initializer_list<Point> points) : PathPoints(std::span<const Point>(points.begin(), points.size())) {}
    PathPoints(const PathPoints& other);
    // The points of `model` moved as a reshaped path moves them: x + shear × z, y × y_scale,
    // z × z_scale. Reads the codes of `model`, which must outlive it (a copy has its own).
    PathPoints(const PathPoints& model, float shear, float y_scale, float z_scale);
    PathPoints(PathPoints&& other) noexcept : PointsView(other) { other.block_ = nullptr, other.codes_ = nullptr; }
    PathPoints& operator=(PathPoints other) noexcept {
        std::swap(block_, other.block_);
        std::swap(codes_, other.codes_);
        return *this;
    }
    ~PathPoints();
};

// A shot's flight sampled for drawing, in scene coordinates (x lateral, y height, z downrange;
// metres). Immutable once made.
struct FlightPath {
    // The model's points at every fourth index (0, 4, 8, …) plus the last one when its index is
    // not a multiple of four: 0.08 s apart except possibly the last. At least two points, or none
    // for a flight whose landing, rest or apex is not a finite number.
    PathPoints points;
    // Where the ball comes to rest after the roll: (rest side, 0, rest distance), each within
    // ±PathPoints::MAX_COORD.
    std::array<float, 3> rest{0, 0, 0};
};
FlightPath sample_path(const flight::Flight& flight);

// What one run of the flight model gives a shot: the model's summary (landing distance, rest
// distance, landing side, rest side, apex) and the sampled path, from the same run.
struct FlightEntry {
    FlightSummary model;
    FlightPath path;
};
// Flies the ball once and keeps both. Pure; any thread.
FlightEntry fly_entry(const GsBall& ball);

// The summary a tile shows: the model's values, or with `use_gspro` and a simulator result the
// simulator's carry, total, side and apex, the carry side scaled from the model's sides
// (model carry side × simulator side ÷ model total side when |model total side| > 0.5, else the
// simulator side). A model summary that is not ready stays not ready.
FlightSummary with_result(const FlightSummary& model, const std::optional<GsproResult>& result, bool use_gspro);

// The flights of the shots some list still holds, keyed by shot key; model values only, never the
// simulator's. The store holds its flights weakly: a flight lives while a scope, list or scene
// holds it, and goes with the last of them (a long history's flights would otherwise stay for the
// rest of the run). Asked again while it lives, a shot gets the same flight, never a second run;
// asked again after it went, it is flown again. A shot whose ball changes under the same key keeps
// the flight it has while that lives. Entries of flights gone are swept out when about as many
// flights have gone as the store holds. Thread-safe: the history loader fills it on its thread
// while the frame reads it, and a flight may go on any thread. The shots page keeps one
// (`ExplorerState::summary_cache`); the tile overlays keep their own.
class FlightStore {
public:
    using Entry = std::shared_ptr<const FlightEntry>;
    FlightStore();
    ~FlightStore();
    FlightStore(const FlightStore&) = delete;
    FlightStore& operator=(const FlightStore&) = delete;
    // The stored flight, or null.
    Entry find(const ShotKey& key) const;
    // The stored flight, flying the shot first on a miss.
    Entry get(const history::ShotRecord& shot);
    // The flights that live.
    size_t size() const;
    // The runs of the flight model this store has made.
    uint64_t flown() const;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;  // shared with its flights, which report when they go
};

// One summary per shot appended to `out`, in order: the stored model values (flown on a miss),
// then with_result for the shot's simulator result.
void flight_summaries(std::span<const history::ShotRecord* const> shots, FlightStore& cache, bool use_gspro,
                      std::vector<FlightSummary>& out);

// =============================================================================================
// Shot lists

// The shots in scope ("This session" or "All time"), immutable once published and shared by
// reference count, so no frame copies the history.
struct Scope {
    std::shared_ptr<const std::vector<history::ShotRecord>> shots;  // oldest first; never null
    // One per shot, same order: its flight, or null while the loader has not flown it yet.
    std::vector<FlightStore::Entry> flights;
    // club_codes of all shots, and the clubs "Correct club" offers (club_choices).
    std::vector<std::optional<std::string>> clubs;
    std::vector<std::string> club_choices;
    // Grows while the loader fills the flights of one load; a new load starts again at 0.
    uint64_t filled = 0;
    bool complete = true;  // every flight is there
    // The history file is there but cannot be read: its shots are missing from `shots`.
    bool unreadable = false;
};
// A complete scope over `shots`, each flight taken from the store (flown there on a miss).
std::shared_ptr<const Scope> make_scope(std::vector<history::ShotRecord> shots, FlightStore& store);

// The shots a page or overlay shows, after scope and filters, with everything a tile reads per
// shot. Immutable once built; tiles may key their own caches on `version`.
struct ShotList {
    std::shared_ptr<const Scope> scope;  // keeps the records and flights alive
    std::vector<const history::ShotRecord*> shots;
    std::vector<FlightSummary> summaries;       // one per shot (with_result applied)
    // One per shot: its index in the scope, where its flight is (TileView::flight_entry).
    std::vector<size_t> indices;
    std::vector<std::optional<std::string>> clubs;  // the club list of the scope, before filters
    uint64_t version = 0;                       // new for every list built
};
// Builds the list of the scope's shots at `indices` (in that order).
std::shared_ptr<const ShotList> make_list(std::shared_ptr<const Scope> scope, std::span<const size_t> indices,
                                          bool use_gspro);
// A process-wide counter for ShotList::version.
uint64_t next_list_version();

// =============================================================================================
// Tile state

// A tile's identity for its state: (page index, tile index) on the shots page; (OVERLAY_PAGE,
// 1000 + overlay index) in a tile overlay window. tile_body also pushes it on ImGui's id stack,
// so widgets of two tiles never share an id.
struct TileKey {
    uint64_t page = 0;
    uint64_t index = 0;
    bool operator==(const TileKey&) const = default;
};
inline constexpr uint64_t OVERLAY_PAGE = UINT64_MAX;
inline TileKey overlay_tile_key(uint64_t overlay_index) { return {OVERLAY_PAGE, 1000 + overlay_index}; }

struct TileView;

// Exclusive access to a value held in a TileStates map; the map is free again when it goes.
template <class T>
class Borrowed {
public:
    Borrowed(T* value, bool* busy) : value_(value), busy_(busy) {}
    Borrowed(Borrowed&& o) noexcept : value_(o.value_), busy_(std::exchange(o.busy_, nullptr)) {}
    Borrowed(const Borrowed&) = delete;
    Borrowed& operator=(const Borrowed&) = delete;
    Borrowed& operator=(Borrowed&&) = delete;
    ~Borrowed() {
        if (busy_) *busy_ = false;
    }
    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }

private:
    T* value_;
    bool* busy_;
};

// Two stores of values of any type: one per tile (keyed by the tile key) and one per type
// (shared by all tiles of the page or of the overlays). Main thread only. Entries are made on
// first use and never pruned, but for those kept while a tile is drawn (of_drawn_tile); a tile's
// entry stays with its position when tiles move.
// Asking for a map while holding a Borrowed of the same map is a programming error and aborts.
class TileStates {
public:
    // The T kept for this tile; a missing entry, or one of another type, becomes T{}.
    template <class T>
    Borrowed<T> of_tile(TileKey key);
    template <class T>
    Borrowed<T> of_tile(const TileView& view);
    // The one T of this store, made with T{} on first use.
    template <class T>
    Borrowed<T> of_type();
    // The T kept for this tile while it is drawn (what it makes from the list it shows): apart
    // from of_tile's, and dropped by keep_drawn once the tile is not drawn.
    template <class T>
    Borrowed<T> of_drawn_tile(const TileView& view);
    // Drops what of_drawn_tile keeps for tiles not among `drawn`, so that a page no one looks at
    // holds no list; a per-type value with a `keep_drawn(std::span<const TileKey>)` of its own (a
    // worker's results kept for the tiles that asked) is told the same.
    void keep_drawn(std::span<const TileKey> drawn);

private:
    struct Slot {
        std::type_index type = typeid(void);
        std::shared_ptr<void> value;
    };
    struct KeyHash {
        size_t operator()(const TileKey& k) const noexcept { return std::hash<uint64_t>()(k.page * 1000003u ^ k.index); }
    };
    static void claim(bool& busy);
    template <class T>
    static Borrowed<T> slot_of(std::unordered_map<TileKey, Slot, KeyHash>& map, TileKey key, bool& busy);
    std::unordered_map<TileKey, Slot, KeyHash> per_tile_;
    std::unordered_map<TileKey, Slot, KeyHash> while_drawn_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> per_type_;
    // The keep_drawn of the per-type values that have one (they are never dropped).
    std::vector<std::function<void(std::span<const TileKey>)>> keepers_;
    bool tile_busy_ = false;
    bool drawn_busy_ = false;
    bool type_busy_ = false;
};

// =============================================================================================
// Clubs

// Distinct club codes of the shots (no code is one entry of its own) in first-seen order, then
// sorted stably by club::rank.
std::vector<std::optional<std::string>> club_codes(std::span<const history::ShotRecord> shots);
// The colours of the clubs by their index in the club list, modulo 14 (straight RGBA).
inline constexpr std::array<ImU32, 14> CLUB_COLOURS = {
    IM_COL32(242, 179, 61, 255),  IM_COL32(127, 166, 255, 255), IM_COL32(79, 209, 197, 255),
    IM_COL32(224, 123, 216, 255), IM_COL32(61, 220, 106, 255),  IM_COL32(255, 138, 101, 255),
    IM_COL32(179, 157, 255, 255), IM_COL32(244, 224, 109, 255), IM_COL32(91, 192, 235, 255),
    IM_COL32(239, 91, 91, 255),   IM_COL32(181, 227, 90, 255),  IM_COL32(255, 158, 196, 255),
    IM_COL32(217, 160, 106, 255), IM_COL32(159, 176, 208, 255),
};
// The colour of `club` in the list; the first colour when it is not there.
ImU32 club_color(std::span<const std::optional<std::string>> clubs, const std::optional<std::string>& club);
// The colour of the club at `index` of a list of clubs.
inline ImU32 club_colour_at(std::size_t index) { return CLUB_COLOURS[index % CLUB_COLOURS.size()]; }

// =============================================================================================
// The tile view

// Everything a tile reads or reports, built fresh for each tile in each frame. The shots page
// builds it for its tiles; a tile overlay window builds its own (tile key overlay_tile_key(i),
// `overlay` set, an empty selection, `all_time` off), from a ShotList made with make_list, and
// reads `picked`/`replay` back or ignores them.
struct TileView {
    // ----- outputs, none before each tile is drawn
    std::optional<ShotKey> picked;  // the user clicked this shot
    std::optional<ShotKey> replay;  // play this shot's flight again

    // ----- inputs
    // The shot shown as just hit (the newest session shot for 15 s after it arrives, or a
    // replayed shot) and the seconds since it was marked; the age means nothing without it.
    std::optional<ShotKey> fresh;
    float fresh_age = 0;
    // The shots to show, after scope and filters, oldest first; never null once built.
    std::shared_ptr<const ShotList> list;
    TileKey tile_key;
    // The shot to detail: the picked shot when shown, else the last shot shown; null when none.
    const history::ShotRecord* focus = nullptr;
    TileStates* states = nullptr;
    const std::set<ShotKey>* selected = nullptr;  // the page's selection; empty in overlays
    bool metric = true;          // speeds in km/h, else mph
    bool meters = true;          // distances in metres, else yards
    bool gspro_results = true;   // prefer the simulator's carry, total, apex and side
    bool all_time = false;       // the page shows "All time" (always off in overlays)
    // "All time" is still being read: the list stands in for it, and an empty one says so.
    bool loading = false;
    // "All time" is shown and the history file cannot be read: an empty list says so.
    bool unreadable = false;
    // Drawn in a tile overlay window rather than on a page: the compact form, in which a kind
    // leaves out what only the page shows (the bag tile's header and editor, for example).
    bool overlay = false;

    std::span<const history::ShotRecord* const> shots() const;
    std::span<const FlightSummary> summaries() const;
    // Shot i's flight as the store shares it (kept alive by the owner), or null when not ready.
    FlightStore::Entry flight_entry(size_t i) const;
    std::span<const std::optional<std::string>> clubs() const;
    // club_color over the club list of all shots in scope, so a club keeps its colour while
    // others are filtered out.
    ImU32 club_color(const std::optional<std::string>& club) const;
    bool is_selected(const ShotKey& key) const { return selected && selected->contains(key); }
    // Changes whenever the shots or their summaries change.
    uint64_t version() const { return list ? list->version : 0; }
};

// =============================================================================================
// Tile kinds

// The header row's sub-row for a kind's controls, filled from the right: each control asks for
// its place, which lies left of the previous one, vertically centred in the row.
class HeaderRow {
public:
    HeaderRow(ImVec2 min, ImVec2 max, float spacing) : min_(min), max_(max), right_(max.x), spacing_(spacing) {}
    // Places a control of `size` (pixels): moves the layout cursor to its top-left and returns it.
    ImVec2 place(ImVec2 size);
    float height() const { return max_.y - min_.y; }
    float left() const { return min_.x; }
    float right() const { return right_; }  // the left edge of the controls placed so far
    float spacing() const { return spacing_; }  // between two controls

private:
    ImVec2 min_, max_;
    float right_;
    float spacing_;
};

// The units a kind's option rows label their values in (the settings' `metric` and `meters`).
struct Units {
    bool metric = true;
    bool meters = true;
};

// How a tile is drawn: an interface with a stable id stored in the settings. Kinds live for the
// rest of the process and carry no state of their own; their options live in the settings tile
// (`settings::Tile::extra`), their per-tile state in TileStates.
class TileKind {
public:
    virtual ~TileKind() = default;
    // The kind's stable id, stored as a settings tile's `kind`.
    virtual std::string_view id() const = 0;
    // The display name, translated.
    virtual std::string name() const = 0;
    // A short text after the name in the tile picker and the title row.
    virtual std::optional<std::string_view> badge() const { return std::nullopt; }
    // A reason: the kind shows greyed in the picker with this hover text.
    virtual std::optional<std::string_view> greyed() const { return std::nullopt; }
    // The kind's rows of a tile's options menu (the overlay tile editor shows them), drawn in the
    // current ImGui window; may change the tile's options.
    virtual void options(settings::Tile&, Units) const {}
    // The kind's controls in the tile's header row, right to left; may change the tile's options.
    virtual void header(HeaderRow&, settings::Tile&, TileView&) const {}
    // A tile at least this wide (points) shows its title before the header controls.
    virtual float title_min_width() const { return 0.0f; }
    // Draws the tile's content into the current ImGui child area (see tile_body). The tile is
    // the working copy: a changed options map is queued as an edit and saved after the frame.
    virtual void body(settings::Tile& tile, TileView& view) const = 0;
};
using KindRef = std::shared_ptr<const TileKind>;

// The ids of the built-in kinds, in registry order.
inline constexpr std::array<std::string_view, 5> BUILT_IN_IDS = {"table", "details", "dispersion", "scatter", "flight"};

// Adds a kind for the rest of the process, unless its id is a built-in id or the id of a kind
// already registered (then nothing happens). Call at start-up, before the window opens.
void register_tile_kind(KindRef kind);
// The built-in kinds (table, details, dispersion, scatter, flight), then the registered ones in
// registration order: a new list per call, so callers hold no lock while drawing.
std::vector<KindRef> tile_kinds();
// The first kind of tile_kinds with this id, or null.
KindRef find_kind(std::string_view id);
// The kind's name, or the id itself for an unknown id.
std::string tile_name(std::string_view id);
// The notice an unknown kind draws, "{kind}" filled with its id (translated).
std::string unknown_kind_notice(std::string_view id);
// Draws one tile's body: a child area at `min`–`max` (pixels; clipped to the parent's clip
// rectangle) with the tile key on the id stack, in which the kind's `body` draws; an unknown
// kind shows its notice in the muted text colour and leaves the tile as it is.
void tile_body(ImVec2 min, ImVec2 max, settings::Tile& tile, TileView& view);

// =============================================================================================
// Tile configurations

// A metric of a shot, stored as its name.
enum class Metric : uint8_t {
    BallSpeed, ClubSpeed, Smash, Vla, Hla, Spin, SpinAxis, AngleOfAttack, Path, FaceToTarget, FaceToPath,
    Carry, Total, Side, Apex, Tempo
};
inline constexpr size_t METRIC_COUNT = 16;
std::string_view name(Metric m);
std::optional<Metric> metric_from_name(std::string_view name);
// The shown name with its unit: "Ball Speed (mph)", "VLA (°)", "Carry* (yd)", "Smash Factor".
std::string label(Metric m, bool metric_units, bool meters);

// Where the 3D view looks from, stored as its name.
enum class Camera : uint8_t { Tee, Side, Above };
std::string_view name(Camera c);
std::optional<Camera> camera_from_name(std::string_view name);
// "Tee", "Side view", "Above", translated.
std::string label(Camera c);

// Each built-in kind with options keeps a Config in its tile's extra keys. For every Config:
// - load(tile): reads its keys (others are skipped); a missing key keeps its default; a value of
//   the wrong JSON type or an unknown name makes the whole Config the default. Never fails.
// - store(tile): writes all its keys, replacing them; other keys stay.
// - set(tile, config): store only when it differs from what load gives now, so a tile keeps no
//   keys until the user picks something other than the default.
namespace dispersion {
struct Config {
    bool total = false;  // false: landing points (carry); true: resting points (total)
    static Config load(const settings::Tile& tile);
    void store(settings::Tile& tile) const;
    static void set(settings::Tile& tile, const Config& config);
    bool operator==(const Config&) const = default;
};
}  // namespace dispersion
namespace table {
struct Config {
    bool averages = false;  // false: one row per shot; true: averages per club
    static Config load(const settings::Tile& tile);
    void store(settings::Tile& tile) const;
    static void set(settings::Tile& tile, const Config& config);
    bool operator==(const Config&) const = default;
};
}  // namespace table
namespace scatter {
struct Config {
    Metric x = Metric::Hla;
    Metric y = Metric::SpinAxis;
    static Config load(const settings::Tile& tile);
    void store(settings::Tile& tile) const;
    static void set(settings::Tile& tile, const Config& config);
    bool operator==(const Config&) const = default;
};
}  // namespace scatter
namespace flight3d {
struct Config {
    Camera camera = Camera::Tee;
    bool averages = false;  // false: every shot's flight; true: the mean flight per club
    static Config load(const settings::Tile& tile);
    void store(settings::Tile& tile) const;
    static void set(settings::Tile& tile, const Config& config);
    bool operator==(const Config&) const = default;
};
}  // namespace flight3d

// A frameless word of a header switch at 13 points: white while active, else muted; placed in
// the header row. True when clicked.
bool header_word(HeaderRow& row, std::string_view word, bool active);
// Header switches: the words left to right, the active one by index; answers the index clicked.
std::optional<size_t> header_words(HeaderRow& row, std::span<const std::string> words, size_t active);
// One option row: 34 points high, the translated label (kit::setting_label), then the control.
void option_row(std::string_view label, const std::function<void()>& control);
// The sixteen metrics as selectable rows labelled with `label`; a click sets `current`.
bool metric_choices(Metric& current, bool metric_units, bool meters);

// =============================================================================================
// Built-in kinds (their bodies come with the tiles; until then a body is left empty)

namespace table {
class Table final : public TileKind {
public:
    std::string_view id() const override { return "table"; }
    std::string name() const override;
    void options(settings::Tile& tile, Units units) const override;
    void header(HeaderRow& row, settings::Tile& tile, TileView& view) const override;
    float title_min_width() const override { return 250.0f; }
    void body(settings::Tile& tile, TileView& view) const override;
};
}  // namespace table
namespace details {
class Details final : public TileKind {
public:
    std::string_view id() const override { return "details"; }
    std::string name() const override;
    void body(settings::Tile& tile, TileView& view) const override;
};
}  // namespace details
namespace dispersion {
class Dispersion final : public TileKind {
public:
    std::string_view id() const override { return "dispersion"; }
    std::string name() const override;
    void options(settings::Tile& tile, Units units) const override;
    void header(HeaderRow& row, settings::Tile& tile, TileView& view) const override;
    float title_min_width() const override { return 250.0f; }
    void body(settings::Tile& tile, TileView& view) const override;
};
}  // namespace dispersion
namespace scatter {
class Scatter final : public TileKind {
public:
    std::string_view id() const override { return "scatter"; }
    std::string name() const override;
    void options(settings::Tile& tile, Units units) const override;
    void header(HeaderRow& row, settings::Tile& tile, TileView& view) const override;
    void body(settings::Tile& tile, TileView& view) const override;
};
}  // namespace scatter
namespace flight3d {
class Flight3d final : public TileKind {
public:
    std::string_view id() const override { return "flight"; }
    std::string name() const override;
    void options(settings::Tile& tile, Units units) const override;
    void header(HeaderRow& row, settings::Tile& tile, TileView& view) const override;
    float title_min_width() const override { return 330.0f; }
    void body(settings::Tile& tile, TileView& view) const override;
};
}  // namespace flight3d

// =============================================================================================
// Pages of tiles: grid, placement and edits

inline constexpr float GAP = 8.0f;  // between cells, both ways

// The grid of the area left for the tiles (points): rows from the height, at least 2; cell height
// at least 40; columns so that cells are at least as wide as tall, at least 2. The area is
// rounded to 1/32 point first; sizes that are negative, NaN or huge (a collapsed or minimised
// area) are clamped in floating point, so the counts stay between 2 and MAX_CELLS. The cell
// width has no lower bound and may be negative; drawing never hands a negative size on.
struct Grid {
    uint32_t columns = 2;
    uint32_t rows = 2;
    float cell_w = 0;
    float cell_h = 40;
    bool operator==(const Grid&) const = default;
};
inline constexpr uint32_t MAX_CELLS = 256;
Grid grid_for(float width, float height);

// Cells of a tile size (width, height); `page` is reported as 0 × 0 and takes the whole grid.
std::pair<uint32_t, uint32_t> size_cells(settings::TileSize size);
// "1×1" … "4×2", and "Page" translated.
std::string size_label(settings::TileSize size);

// A tile's place in cells.
struct Placement {
    uint32_t column = 0;
    uint32_t row = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    bool operator==(const Placement&) const = default;
};
// First fit in list order, top to bottom, left to right; sizes are cut to the grid, `page` takes
// all columns and rows; the grid grows downwards, so every tile gets a place.
std::vector<Placement> place_tiles(std::span<const settings::TileSize> sizes, uint32_t columns, uint32_t rows);
// The largest row + height of the placements; 0 without any.
uint32_t used_rows(std::span<const Placement> placements);
// A placement's rectangle (pixels when the grid's cells and the gap are in pixels).
std::pair<ImVec2, ImVec2> placement_rect(ImVec2 origin, const Grid& grid, const Placement& p, float gap);

// One queued change to the tiles of the current page, applied after the frame.
namespace edit {
struct Kind { size_t tile; std::string kind; bool operator==(const Kind&) const = default; };
struct Size { size_t tile; settings::TileSize size; bool operator==(const Size&) const = default; };
struct Config { size_t tile; settings::Extra extra; bool operator==(const Config&) const = default; };
struct Move { size_t tile; int step; bool operator==(const Move&) const = default; };  // −1 earlier, +1 later
struct Drag { size_t from; size_t to; bool operator==(const Drag&) const = default; };
struct Replay { ShotKey shot; bool operator==(const Replay&) const = default; };
struct Add { std::string kind; bool operator==(const Add&) const = default; };
struct Remove { size_t tile; bool operator==(const Remove&) const = default; };
}  // namespace edit
using Edit = std::variant<edit::Kind, edit::Size, edit::Config, edit::Move, edit::Drag, edit::Replay, edit::Add,
                          edit::Remove>;

struct EditsApplied {
    bool changed = false;             // the tiles changed (save the pages)
    std::optional<ShotKey> replay;    // the last replay asked for
};
// Applies the edits in order. An edit whose tile index is not (or no longer) in the list is
// skipped, as is a Move whose neighbour does not exist; a Drag's target is cut to the end of the
// list. Every applied edit but Replay marks the tiles changed.
EditsApplied apply_edits(std::vector<settings::Tile>& tiles, std::span<const Edit> edits);

// A new tile as the tile picker adds it: the kind, size 2 × 2, no options.
settings::Tile new_tile(std::string_view kind);

// ----- drawing (main thread, inside the page's frame)

// One selectable row of a kind chooser: the name (and badge); faded with the hover text while the
// kind is greyed; selected when `current_id` is the kind's id; a click sets it.
bool kind_row(const TileKind& kind, std::string& current_id);
// The "+" cell's popup content: a button per kind; a click stores the kind's id in `chosen`.
void tile_picker(std::optional<std::string>& chosen);
// The edit-mode controls of tile i, right to left: "×", the size choice, and on a tile at least
// 230 points wide "▶" and "◀" where a neighbour exists.
void tile_edit_controls(HeaderRow& row, std::vector<Edit>& queue, size_t i, const settings::Tile& tile, bool narrow,
                        size_t count);

// What draw_tiles needs of the page besides the tiles.
struct TilesFrame {
    Grid grid;                        // in points
    ImVec2 area;                      // the grid area in points (the empty-page notice centres on it)
    std::span<const Placement> placements;  // one per tile, plus the "+" cell in edit mode
    size_t page = 0;                  // the current page index
    bool editing = false;
    TileView view;                    // the inputs every tile's view starts from
};
// Draws the page body into the current scroll area: the tiles (frame, header, body), in edit
// mode the drag and drop and the "+" cell. Changes go into `queue`; a pick is handed back through
// `picked` (the last report wins); the tile rectangles of this frame (pixels) replace `rects`.
void draw_tiles(const TilesFrame& frame, std::vector<settings::Tile>& tiles, std::vector<Edit>& queue,
                std::optional<ShotKey>& picked, std::vector<std::pair<ImVec2, ImVec2>>& rects);

// =============================================================================================
// Page tabs and page actions

namespace page_action {
struct Rename { std::string name; size_t page; bool operator==(const Rename&) const = default; };
struct Add { bool operator==(const Add&) const = default; };
struct Move { size_t page; int step; bool operator==(const Move&) const = default; };
struct Remove { size_t page; bool operator==(const Remove&) const = default; };
}  // namespace page_action
using PageAction = std::variant<page_action::Rename, page_action::Add, page_action::Move, page_action::Remove>;

// The shown name of a page: "Page {n}" (n = index + 1) for a blank name; the translation of
// "Range", "Ball flight" or "Data" for a name that is one of them in any language; else the
// name as it stands.
std::string page_label(std::string_view name, size_t index);
// The text of a page's name field: its label, or empty for a blank name.
std::string page_field_text(std::string_view name, size_t index);
// A new page: no name, one 2 × 2 table.
settings::ExplorerPage new_page();
// Applies a page action: Rename, Add and Move change the pages (Add and Move make the page
// current); Remove only asks for the confirmation (`remove_pending`). An index out of range is
// ignored. True when the pages changed.
bool apply_page_action(std::vector<settings::ExplorerPage>& pages, const PageAction& action, size_t& current,
                       std::optional<size_t>& remove_pending);
// A confirmed removal: removes the page when it exists and at least two are there; the current
// index stays within the list. True when removed.
bool remove_page(std::vector<settings::ExplorerPage>& pages, size_t index, size_t& current);
// The current index within the list (0 for an empty list).
size_t clamp_page(size_t current, size_t count);

// The right-click menu of a page tab.
void page_menu(const settings::ExplorerPage& page, size_t index, std::optional<PageAction>& action, bool can_remove);
// How the page tabs share `room`: every tab when all fit with `add` after them; else the current
// tab (narrowed, down to its smallest width, when it alone is too wide), the others that fit
// beside it in page order, then `menu` (the button listing every page) and `add` (the "+" of edit
// mode, 0 otherwise). One width and one smallest width per page; each item is followed by `gap`,
// which `menu` and `add` include.
struct TabStrip {
    std::vector<size_t> shown;  // the tabs drawn, in page order; the current one always
    float current_width = 0;    // the current tab's width as drawn
    bool menu = false;          // the button listing every page follows the tabs
};
TabStrip tab_strip(std::span<const float> widths, std::span<const float> smallest, size_t current, float room,
                   float gap, float menu, float add);
// The page tabs in the current row, laid out left to right from the cursor within `room` pixels
// (tab_strip): a click on a tab makes its page current; in edit mode the current page shows its
// edit group and a "+" follows. A label wider than 160 points, or than the room, is shortened with
// "…" and shown whole as a tooltip. Answers the frame's page action (a later one replaces an
// earlier one).
std::optional<PageAction> page_tabs(std::span<const settings::ExplorerPage> pages, size_t& current, bool editing,
                                    float room);
// A status line between `left` and `right`: whole and ending at `right` when it fits, else
// shortened with "…" (`cut`), empty when not even "…" fits; `left` is where it starts. `width`
// measures a text.
struct FittedStatus {
    std::string text;
    float left = 0;
    bool cut = false;
};
FittedStatus fit_status(std::string_view status, float left, float right,
                        const std::function<float(std::string_view)>& width);
// The removal confirmation while a page awaits it; true when a page was removed.
bool confirm_page_removal(std::vector<settings::ExplorerPage>& pages, size_t& current,
                          std::optional<size_t>& remove_pending);

// =============================================================================================
// CSV export

// The path as shown to the user: the home folder as "~".
std::string shown_path(const std::filesystem::path& path);
// Writes an export whole: through a hidden temporary sibling, forced to storage and renamed over
// the target, so a failed export leaves an earlier file of that name as it was. The temporary
// file is removed on failure. Errors are the system's texts.
std::expected<void, std::string> write_export(const std::filesystem::path& path, std::string_view text);
// The save dialog of an export: its title ("Export shots as CSV", translated) and the file name it
// proposes (ExportFormat's for `now`).
struct ExportQuestion {
    std::string title;
    std::string proposed;
};
ExportQuestion export_question(history::ExportFormat format, std::time_t now);
// Writes the layout's text to the file the save dialog answered and gives the status line: empty
// when cancelled, "Export failed: {e}" (also when no dialog could be shown), or "Exported {n}
// shots to {path}" (translated).
std::string export_to(const std::vector<history::ShotRecord>& shots, history::ExportFormat format,
                      const platform::Chosen& chosen);
// The rows an export of these shots writes: the count the dialog offers and the status reports.
size_t export_rows(std::span<const history::ShotRecord* const> shots);
// The layout dialog for one frame, offering `rows` shots; a click on a layout sets `chosen`.
// True when it closed.
bool export_dialog(size_t rows, std::optional<history::ExportFormat>& chosen);

// =============================================================================================
// Explorer state and the shots page

// The newest session shot and when the page saw it change: the shot shown as just hit.
struct Fresh {
    ShotKey shot;
    clock::Instant since{};
};
inline constexpr std::chrono::seconds FRESH_FOR{15};

// The shots page's state that outlives a frame, kept by the application object and reached
// through the page context, so it survives switching pages. Nothing of it is saved.
struct ExplorerState {
    std::optional<size_t> remove_pending;  // page awaiting the removal confirmation
    std::vector<std::pair<ImVec2, ImVec2>> tile_rects;  // tile rectangles of the last frame (pixels)
    std::optional<std::pair<std::vector<settings::ExplorerPage>, size_t>> pages_before_edit;
    std::optional<ShotKey> picked;
    std::optional<Fresh> fresh;
    // Key of the newest session shot in the previous frame: nothing yet / none / the key.
    std::optional<std::optional<ShotKey>> last_seen;
    std::shared_ptr<FlightStore> summary_cache = std::make_shared<FlightStore>();
    size_t current_page = 0;
    std::set<std::optional<std::string>> hidden_clubs;
    std::set<ShotKey> selected;
    TileStates tile_states;
    bool editing = false;
    bool hide_excluded = false;
    bool show_only_selected = false;
    bool export_open = false;

    // The list shown last, and what it was built from, so an unchanged frame builds nothing.
    struct Shown {
        std::shared_ptr<const Scope> scope;
        std::set<std::optional<std::string>> hidden;
        bool hide_excluded = false;
        bool show_only = false;
        std::set<ShotKey> selected;  // only kept while show_only
        bool gspro_results = false;
        std::shared_ptr<const ShotList> list;
        // The list stands in for "All time" until the load asked for is published.
        bool loading = false;
        // "All time" is shown and the history file cannot be read.
        bool unreadable = false;
    } shown;
    // The scope records the selection was last cleaned against.
    const void* cleaned_for = nullptr;
    // What a frame reads of the selection and the pick, kept until the scope, the list shown, the
    // selection or the pick changes: working it out walks every shot.
    struct Derived {
        std::shared_ptr<const Scope> scope;
        std::set<ShotKey> selected;
        bool can_exclude = false;  // selection_can_exclude of the selection in the scope
        std::shared_ptr<const ShotList> list;
        std::optional<ShotKey> picked;
        const history::ShotRecord* focus = nullptr;  // the tiles' focus in the list
    } derived;
};

// ----- pure rules of the shots page

// Step 1 of a frame: remembers the newest session shot; a new one (not the one present at the
// first frame) becomes fresh at `now`; a fresh mark older than 15 s is dropped.
void track_fresh(ExplorerState& state, const std::optional<ShotKey>& newest, clock::Instant now);
// The same rule on the two values it keeps (`last_seen`: nothing yet / none / the key), for the
// tile overlays, which keep their own.
void track_fresh(std::optional<Fresh>& fresh, std::optional<std::optional<ShotKey>>& last_seen,
                 const std::optional<ShotKey>& newest, clock::Instant now);
// Seconds since the fresh mark (whole seconds plus nanoseconds / 10^9); 0 when the clock reads
// earlier than the mark.
float fresh_age(const Fresh& fresh, clock::Instant now);
// Removes selected keys that are not in the scope; an empty selection turns "Show only these"
// off. True when something changed.
bool clean_selection(std::set<ShotKey>& selected, bool& show_only, std::span<const history::ShotRecord> scope);
// The indices of the scope's shots shown after the club filter, "Hide excluded" and "Show only
// these", in scope order.
std::vector<size_t> shown_indices(std::span<const history::ShotRecord> scope,
                                  const std::set<std::optional<std::string>>& hidden, bool hide_excluded,
                                  bool show_only, const std::set<ShotKey>& selected);
// A tile's pick: a selected key is deselected (the picked shot then becomes the greatest
// remaining selected key), another is selected and picked. An empty selection turns "Show only
// these" off.
void apply_pick(std::set<ShotKey>& selected, std::optional<ShotKey>& picked, bool& show_only, const ShotKey& key);
// True while a selected shot in scope is counted (the button reads "Exclude"), false when all
// selected shots in scope are excluded ("Count").
bool selection_can_exclude(const std::set<ShotKey>& selected, std::span<const history::ShotRecord> scope);
// The clubs "Correct club" offers: every club code and every code kept from before a correction,
// distinct, first-seen order, then sorted stably by club::rank.
std::vector<std::string> club_choices(std::span<const history::ShotRecord> shots);
// Whether the club chips fit in the filter row (widths in points).
bool chips_fit(std::span<const float> caption_widths, float row_width, float selection_width, float hide_width,
               float gspro_width);
// The collapsed club chip: "Clubs 5/7  ▼" (translated "Clubs").
std::string clubs_caption(size_t shown, size_t total);
// A club filter chip's caption: the code, or "–" for none.
std::string chip_caption(const std::optional<std::string>& club);
// A club row of the club menu: "I7 · 7-Iron", or "Unknown" for none (translated).
std::string club_row_caption(const std::optional<std::string>& club);
// What "All time" says, on the page and in its tiles, when the history file cannot be read.
std::string_view unreadable_text();
// The club list's shots in scope: for "This session" the session shots; for "All time" every
// stored shot when history::PERSIST is set (history::load_shared: the records other holders of an
// unchanged file hold, read until `stop` is requested), else the session shots.
history::Loaded shots_in_scope(const std::vector<history::ShotRecord>& session, std::stop_token stop = {});

// ----- settings changed from the page (both copies, then `saved` is saved; a failure is logged
// as "Could not save the settings: {}")

void toggle_gspro_results(page::PageContext& context, bool current);
void save_explorer(page::PageContext& context, const std::vector<settings::ExplorerPage>& pages);

// ----- the page's widgets

// A rounded filter chip, optionally with a coloured dot; answers its click.
bool filter_chip(std::string_view caption, std::optional<ImU32> dot, bool selected);
// A button drawn as its caption only, 13 points in the colour.
bool text_button(std::string_view caption, ImU32 colour);
// A frameless glyph ("◀", "▶", "×", "+") at the cursor, `points` high in the colour, with a
// hover text and the pointing hand; true when clicked. Its size, for placing it first.
bool icon_button(std::string_view id, std::string_view glyph, float points, ImU32 colour, std::string_view hover);
ImVec2 icon_button_size(std::string_view glyph, float points);
// The width of a text in points, laid out in a face at a size.
using kit::text_points;

// ----- the history loader

// What "All time" was asked for: the session's shot count and revision, and a generation the page
// moves on when it enters "All time" and when a shot, a shot change or a simulator result is
// published; a new value loads the history again.
struct LoadKey {
    size_t session_count = 0;
    uint64_t session_revision = 0;
    uint64_t generation = 0;
    bool operator==(const LoadKey&) const = default;
};

// Loads the stored history on a thread of its own ("explorer-load") and applies shot edits there,
// so neither a long history nor a rewrite of the history file stalls a frame. The frame asks with
// `want` and takes the newest scope with `latest`; the thread fills the flights of a new load in
// chunks, publishing a scope after each, so tiles draw what is ready meanwhile. The thread starts
// on first use and is stopped and joined with the loader; a load under way sees the stop and
// ends, so the loader goes at once whatever the history file is.
class HistoryLoader {
public:
    using Source = std::function<std::vector<history::ShotRecord>(std::stop_token)>;
    // `source` gives the shots of "All time" (shots_in_scope over the session by default); it is
    // handed the loader's stop token.
    explicit HistoryLoader(std::shared_ptr<FlightStore> store, Source source = {});
    ~HistoryLoader();
    HistoryLoader(const HistoryLoader&) = delete;
    HistoryLoader& operator=(const HistoryLoader&) = delete;

    // Loads again unless the newest load (done or under way) was for this key.
    void want(const LoadKey& key);
    // The newest scope published, or null before the first (or after release); and the key it
    // was loaded for.
    std::shared_ptr<const Scope> latest() const;
    std::optional<LoadKey> latest_key() const;
    // "All time" is no longer shown: lets go of the newest scope and stops a load under way; the
    // next `want` loads again.
    void release();
    // Gives the memory freed since back to the system, on the loader's thread (it walks the whole
    // heap); for after a release, once the page has let go of the scope too.
    void trim();
    // Applies the change to each shot, in order, with one rewrite of the history file; the last
    // failure's text comes back through take_failure.
    void change(std::vector<ShotKey> shots, history::ShotChange change);
    std::optional<std::string> take_failure();
    // True while a load or a change is queued or running.
    bool busy() const;
    // Waits until nothing is queued or running (tests and benchmarks).
    void wait_idle() const;

private:
    struct Change {
        std::vector<ShotKey> shots;
        history::ShotChange change;
    };
    void start();
    void run(std::stop_token stop);
    void load(std::stop_token stop, const LoadKey& key);
    // Flies the scope's missing flights, publishing as it goes, until done or superseded.
    void fill(std::stop_token stop, const LoadKey& key, std::shared_ptr<const Scope> scope);
    // The fill of the wanted load was stopped before every flight was there.
    bool fill_stopped_locked() const;
    bool busy_locked() const;
    bool superseded(const LoadKey& key) const;
    void publish(std::shared_ptr<const Scope> scope, const LoadKey& key);

    std::shared_ptr<FlightStore> store_;
    std::function<history::Loaded(std::stop_token)> source_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::deque<Change> changes_;
    std::optional<LoadKey> wanted_;
    std::optional<LoadKey> started_;  // the key of the newest load begun
    bool working_ = false;
    std::shared_ptr<const Scope> latest_;
    std::optional<LoadKey> latest_key_;
    std::optional<std::string> failure_;
    bool trim_ = false;  // a trim is asked for
    std::jthread thread_;  // last: stopped and joined first
};

// The "shots" page: scope, filters, selection and shot edits, the page tabs, the tiles and the
// CSV export.
class ShotsPage final : public page::Page {
public:
    // `history` gives the shots of "All time" (the loader's default when empty).
    // The save dialog is asked on a thread of its own and may outlive the page: shared with it.
    explicit ShotsPage(std::shared_ptr<platform::SaveChooser> saver = std::make_shared<platform::ZenitySaver>(),
                       const clock::Clock* clock = &clock::system(), HistoryLoader::Source history = {});
    ~ShotsPage() override;

    std::string id() const override { return "shots"; }
    std::string label() const override;
    void ui(page::PageContext& context) override;

    std::optional<std::string> status;  // the last message of an export or a shot edit
    uint8_t scope = 0;                  // 0 this session, 1 all time

    // The loader of "All time" (for tests and benchmarks).
    HistoryLoader& loader();

private:
    struct Session;
    void frame(page::PageContext& context, ExplorerState& state);

    std::shared_ptr<platform::SaveChooser> saver_;
    const clock::Clock* clock_;
    HistoryLoader::Source history_;
    std::unique_ptr<Session> session_;
    std::unique_ptr<HistoryLoader> loader_;
};

}  // namespace kestrin::ui::explorer

// =============================================================================================
// Template definitions

namespace kestrin::ui::explorer {

template <class T>
Borrowed<T> TileStates::slot_of(std::unordered_map<TileKey, Slot, KeyHash>& map, TileKey key, bool& busy) {
    claim(busy);
    Slot& slot = map[key];
    if (slot.type != std::type_index(typeid(T)) || !slot.value) {
        slot.type = typeid(T);
        slot.value = std::make_shared<T>();
    }
    return Borrowed<T>(static_cast<T*>(slot.value.get()), &busy);
}

template <class T>
Borrowed<T> TileStates::of_tile(TileKey key) {
    return slot_of<T>(per_tile_, key, tile_busy_);
}

template <class T>
Borrowed<T> TileStates::of_drawn_tile(const TileView& view) {
    return slot_of<T>(while_drawn_, view.tile_key, drawn_busy_);
}

template <class T>
Borrowed<T> TileStates::of_tile(const TileView& view) {
    return of_tile<T>(view.tile_key);
}

template <class T>
Borrowed<T> TileStates::of_type() {
    claim(type_busy_);
    auto& value = per_type_[std::type_index(typeid(T))];
    if (!value) {
        auto made = std::make_shared<T>();
        if constexpr (requires(T& t, std::span<const TileKey> drawn) { t.keep_drawn(drawn); })
            keepers_.push_back([t = made.get()](std::span<const TileKey> drawn) { t->keep_drawn(drawn); });
        value = std::move(made);
    }
    return Borrowed<T>(static_cast<T*>(value.get()), &type_busy_);
}

}  // namespace kestrin::ui::explorer
