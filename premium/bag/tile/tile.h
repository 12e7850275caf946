#pragma once
// The bag tile: a tile kind of the shots explorer ("bag") that shows the player's bag and, once
// the bag holds clubs, the gapping of a chosen period — per club carry, total, spread, side and
// shot count, with gap and overlap notes, a top-down chart on wide tiles and the gapping card
// export. One BagTile serves every bag tile on every page and in every tile overlay window.
//
// What it offers, top down:
// - the view settings kept in a tile's options ("period", "tolerance_irons", "tolerance_woods"),
//   the period labels, the custom range rules and the tolerance conversion of the editor;
// - the bag store: the shared bag record, its edits and the worker "premium-bag", the only
//   writer of bag.json (coalesced writes, nothing written after a failed read, the newest
//   queued bag written when the program ends);
// - the gapping cache and the worker "premium-gapping", which computes only the newest hub
//   version's requests and asks for a repaint;
// - the pure rules of the gapping table and chart (notes, side cells, scale, ellipse);
// - BagTile itself, the tile kind the module entry registers.
//
// Threads: the interface thread runs the tile's slots and every edit; "premium-bag" does the file
// work; "premium-gapping" computes; one "premium-card" thread per card export. The two workers
// belong to a thread group and end when it stops (the process's group at the end of main), the bag
// worker after writing the newest bag still queued. Lock order: the
// shared bag's lock may be held while the hand-off lock is taken, never the reverse; the hub's
// lock and the gapping lock are never taken while the shared bag's lock is held.
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/channel/channel.h"
#include "core/settings/settings.h"
#include "core/thread/thread.h"
#include "core/ui/explorer/explorer.h"
#include "core/ui/pages/platform.h"
#include "premium/bag/bag.h"
#include "premium/card/export.h"
#include "premium/gapping/gapping.h"
#include "premium/hub/hub.h"
#include "premium/session/finished.h"
#include "premium/session/runner.h"
#include "premium/units/units.h"

namespace premium::bag::tile {

// A tile's record as the explorer keeps it (kind, size, options).
using TileConfig = kestrin::settings::Tile;
// Asks the interface to draw another frame soon; callable from any thread.
using Repaint = std::function<void()>;
using CardFormat = card::CardFormat;

// =============================================================================================
// View settings (in the tile's options; distances in metres)

struct ViewSettings {
    gapping::Period period;  // last 4 weeks
    gapping::gaps::Tolerances tolerances;  // 5.0 and 8.0
    // Same period (custom: same days) and equal tolerances.
    bool operator==(const ViewSettings& other) const;
};

// The three keys of the options; a missing key takes its default, and a key of the wrong form
// makes all three the defaults.
ViewSettings view_settings(const TileConfig& tile);
// Writes "period", "tolerance_irons" and "tolerance_woods", replacing them; other keys stay.
void write_view_settings(TileConfig& tile, const ViewSettings& settings);
// Store one setting, writing all three keys only when the result differs from what the options
// read as now (so choosing the default on a fresh tile writes nothing).
void set_period(TileConfig& tile, const gapping::Period& period);
void set_tolerance(TileConfig& tile, bool irons, double metres);

// =============================================================================================
// Periods and the custom range

// "Last 4 weeks", "Last Gapping session", "Season", "Year", "All" (translated), or for a custom
// period its two days joined by " – ".
std::string period_label(const gapping::Period& period);
// The chooser's entries before "Custom…": the last session first when one has finished.
std::vector<gapping::Period> period_choices(bool has_sessions);

// The texts "Custom…" puts into the two fields: the current period's first day (empty when open)
// and its last day (today when open), for today's local date.
std::pair<std::string, std::string> range_prefill(const gapping::Period& current, gapping::Date today);

// The header's controls on a row of `room` pixels, placed from the right with `spacing` between
// them: EDIT, then the period chooser (when the bag has clubs: `period` > 0), then EXPORT. A
// control is placed only where it fits: the chooser narrows (its text cut) down to `period_min`
// to leave EXPORT its room, else EXPORT is left out, and a chooser with less room than
// `period_min` is left out too.
struct HeaderPlan {
    bool edit = false;
    float period = 0;  // the chooser's width; 0 when left out
    bool export_control = false;
    bool operator==(const HeaderPlan&) const = default;
};
HeaderPlan header_plan(float room, float spacing, float edit, float period, float period_min, float export_width);

enum class RangeError : uint8_t { BadForm, FirstAfterLast };
// The message of a range error (the English text, translated when drawn).
std::string_view range_error_text(RangeError error);
// APPLY: both fields trimmed and read as "%Y-%m-%d"; the first day may equal the last.
std::expected<gapping::Period, RangeError> read_range(std::string_view from, std::string_view to);

// =============================================================================================
// The gap tolerances in the editor

// The stepper's value: the stored metres times the unit factor, rounded half away from zero and
// clamped to 1–20.
float tolerance_shown(double metres, const units::Distance& unit);
// A value the user stepped to, back in metres.
double tolerance_stored(float shown, const units::Distance& unit);
inline constexpr float TOLERANCE_MIN = 1.0f;
inline constexpr float TOLERANCE_MAX = 20.0f;

// =============================================================================================
// Text fields limited by characters

inline constexpr size_t DESCRIPTION_CHARS = 40;
inline constexpr size_t RANGE_FIELD_CHARS = 10;

// =============================================================================================
// The shared bag and its store

// The proposal memo's entry: the clubs proposed from one hub snapshot and the codes that can be
// added (the standard codes and those of usable shots, by club rank).
struct Proposal {
    std::vector<Club> clubs;
    std::vector<std::string> addable;
    bool operator==(const Proposal&) const = default;
};

// The bag and its flags, shared by the tile, the bag worker and the training page.
struct Shared {
    Bag bag;  // empty until the worker has read bag.json
    // The newest proposal computed, of hub version `proposal_version`; the tile shows it while the
    // one of a newer version is computed.
    std::optional<Proposal> proposal;
    uint64_t proposal_version = 0;
    std::optional<uint64_t> proposal_asked;  // the version the gapping worker was last asked for
    bool loaded = false;       // the worker has read bag.json (for good)
    bool save_failed = false;  // edits do not reach bag.json: kept in memory only
};
struct SharedBag {
    std::mutex mutex;
    Shared state;
};

// Reads bag.json (module "bag"), tidies the bag and marks it loaded; then writes the newest of
// every run of queued bags until the channel closes or `stop` is requested; on a stop it first
// writes the newest bag still queued. After a failed read it never writes and drops what arrives.
// Logs its failures; the body of "premium-bag".
void bag_worker(std::shared_ptr<SharedBag> shared, kestrin::channel::Receiver<Bag> bags,
                const std::stop_token& stop = {});

// The bag store: the shared record, the hand-off to the worker and the edits. Each edit changes a
// copy of the bag, replaces the shared bag and hands a copy to the worker; it does nothing while
// the bag is not loaded or when the edit changes nothing (then it answers false).
class BagStore {
public:
    // Starts "premium-bag" on `group`, whose stop has it write the newest queued bag and end; when
    // it cannot start, logs it and keeps every edit in memory.
    explicit BagStore(kestrin::thread::Group& group = kestrin::thread::current());
    // Runs with a worker the caller started over the other end of `bags` (tests).
    BagStore(std::shared_ptr<SharedBag> shared, kestrin::channel::Sender<Bag> bags);
    BagStore(const BagStore&) = delete;
    BagStore& operator=(const BagStore&) = delete;

    const std::shared_ptr<SharedBag>& shared() const { return shared_; }

    bool add_club(std::string_view code);
    // The bag becomes the proposed clubs, in their order (always handed over).
    bool confirm_proposal(std::vector<Club> clubs);
    bool set_description(std::string_view code, std::string_view text);
    bool move_up(std::string_view code);
    bool move_down(std::string_view code);
    bool remove_club(std::string_view code);

private:
    bool hand_off(const std::function<bool(Bag&)>& change);

    std::shared_ptr<SharedBag> shared_;
    std::mutex tx_mutex_;
    kestrin::channel::Sender<Bag> tx_;
};

// =============================================================================================
// Gapping: key, result, cache, worker

// Everything one computation depends on.
struct GappingKey {
    gapping::Period period;
    bool use_gspro_results = true;
    gapping::Date today{};
    Bag bag;
    gapping::gaps::Tolerances tolerances;  // compared bit for bit
    std::optional<session::Finished> session;  // last session only
    bool operator==(const GappingKey& other) const;
};
struct GappingKeyHash {
    size_t operator()(const GappingKey& key) const noexcept;
};

// One result, never changed once made, shared by the tiles and the card export.
struct Gapped {
    std::vector<gapping::Row> rows;
    std::vector<gapping::gaps::Mark> marks;
};
using GappedRef = std::shared_ptr<const Gapped>;

// The results of one hub version and the requests on their way to the worker.
struct Gapping {
    struct Pending {
        uint64_t version = 0;
        GappingKey key;
        bool operator==(const Pending&) const = default;
    };
    struct PendingHash {
        size_t operator()(const Pending& p) const noexcept;
    };
    std::unordered_map<GappingKey, GappedRef, GappingKeyHash> results;
    uint64_t version = 0;  // the hub version every entry of `results` belongs to
    std::unordered_set<Pending, PendingHash> pending;

    // The result for the key at version v: a newer v empties the cache first; an older v finds
    // nothing.
    GappedRef look_up(uint64_t v, const GappingKey& key);
    // Stores a result of version v: a newer v empties the cache first; an older one is dropped.
    void store(uint64_t v, const GappingKey& key, GappedRef result);
};
struct SharedGapping {
    std::mutex mutex;
    Gapping state;
    gapping::Memo memo;  // for computations on the interface thread (worker gone); under `mutex`
};

// One request to the worker: the key, the snapshot it was asked against, the moment of the
// request (its local date is "today") and how to ask for a repaint. With `proposal_for` set it asks
// instead for the proposal of the snapshot, stored in that bag's memo.
struct GappingJob {
    GappingKey key;
    std::shared_ptr<const hub::Snapshot> snapshot;
    std::time_t now = 0;
    Repaint repaint;
    std::shared_ptr<SharedBag> proposal_for;
};

// The proposal of a snapshot: the clubs proposed from all its shots and the codes that can be
// added to an empty bag.
Proposal make_proposal(const hub::Snapshot& snapshot);
// Stores a proposal of hub version v in the memo unless the memo holds a newer one.
void store_proposal(SharedBag& bag, uint64_t v, Proposal proposal);

// The key of a tile's request: its settings, the switch, today's local date, the bag, and for the
// last session the newest finished session (none otherwise, or when none finished).
GappingKey gapping_key(const ViewSettings& settings, bool use_gspro_results, std::time_t now, const Bag& bag,
                       const session::runner::FinishedList& finished);
// The shots a key covers: the members of its session for the last session (none without one),
// else all of them.
hub::Shots key_shots(const hub::Shots& shots, const GappingKey& key);
// The computation: rows of the key's shots and the marks between them.
Gapped compute_gapping(const hub::Shots& shots, const GappingKey& key, std::time_t now,
                       gapping::Memo* memo = nullptr);
// Takes every queued job at once and computes only those of the newest snapshot version among
// them (gapping results and proposals), storing each and asking for a repaint; ends when the
// channel closes or `stop` is requested. The body of "premium-gapping".
void gapping_worker(kestrin::channel::Receiver<GappingJob> jobs, std::shared_ptr<SharedGapping> shared,
                    const std::stop_token& stop = {});

// The interface's side of the cache.
class GappingService {
public:
    // Starts "premium-gapping" on `group`; when it cannot start, logs it and computes on the
    // calling thread.
    explicit GappingService(hub::Hub hub, kestrin::thread::Group& group = kestrin::thread::current());
    // Sends jobs to whatever holds the other end of `jobs` (tests).
    GappingService(hub::Hub hub, kestrin::channel::Sender<GappingJob> jobs);
    GappingService(const GappingService&) = delete;
    GappingService& operator=(const GappingService&) = delete;

    // The result for the key at the hub's current version, or none while the worker computes it
    // (one job per key and version). Without a worker the result is computed here and returned.
    // None while the hub has not loaded the stored history: nothing is asked or kept until it has,
    // and nothing wakes the caller when it has (the caller looks again).
    GappedRef gapping(const Repaint& repaint, const GappingKey& key, std::time_t now);
    // The proposal memo of `bag`: asks the worker once per hub version for the current snapshot's
    // proposal and answers the newest one computed so far (none before the first). Without a
    // worker the proposal is computed here and answered. None, without asking, while the hub has
    // not loaded the stored history.
    std::optional<Proposal> proposal(const Repaint& repaint, const std::shared_ptr<SharedBag>& bag);
    const std::shared_ptr<SharedGapping>& shared() const { return shared_; }
    const hub::Hub& hub() const { return hub_; }

private:
    hub::Hub hub_;
    std::shared_ptr<SharedGapping> shared_ = std::make_shared<SharedGapping>();
    std::mutex tx_mutex_;
    kestrin::channel::Sender<GappingJob> tx_;
};

// =============================================================================================
// The gapping table and chart: pure rules

// How wide the table is on a wide tile: min(max(0.58 × W, 360), W) points.
float table_width(float width);
// Whether a size shows the chart beside the table (3 × 2, 4 × 2, page).
bool wide_size(kestrin::settings::TileSize size);
// Whether any row has at least one shot.
bool has_shots(const Gapped& result);

// "▲ Gap of 14 yd between I6 and I7" (translated), with the longer club first.
std::string gap_note(const gapping::gaps::Mark& mark, const units::Distance& unit);
// "overlaps I6" (translated): the longer club of the mark.
std::string overlap_note(const gapping::gaps::Mark& mark);
// The longer and the shorter club of a mark.
const std::string& longer_club(const gapping::gaps::Mark& mark);
const std::string& shorter_club(const gapping::gaps::Mark& mark);
// The side cell: the median side converted and rounded to a whole number: "0", "4 L", "2 R".
std::string side_cell(double metres, const units::Distance& unit);
// The marks a row shows: the gap note above it (the first gap whose `lower` is the row's club) and
// the overlap in its club cell (the first overlap whose shorter club is the row's club).
struct RowMarks {
    const gapping::gaps::Mark* gap = nullptr;
    const gapping::gaps::Mark* overlap = nullptr;
};
RowMarks row_marks(const std::vector<gapping::gaps::Mark>& marks, std::string_view code);
// A club's colour in the table and the chart: by its place among the rows, the clubs the tile
// shows, whatever clubs the page's scope holds (the first colour for a club not among them).
ImU32 row_colour(const std::vector<gapping::Row>& rows, std::string_view code);

// Whether the chart shows a row: one with statistics whose ellipse reaches only finite carries and
// sides (an absurd shot's statistics may overflow).
bool on_chart(const gapping::Row& row, const units::Distance& unit);
// The chart's scale over the rows it shows, in display units per point, with its lowest and
// highest carry line (multiples of 25); none without such a row or without room to draw.
struct ChartScale {
    double lo = 0;
    double hi = 0;
    double half_width = 10;
    double s = 1;  // display units per point
};
std::optional<ChartScale> chart_scale(const std::vector<gapping::Row>& rows, const units::Distance& unit,
                                      float width, float height);
// The carries of the chart's distance lines: lo + 25, lo + 50, … below the top edge; where more
// than MOST_CHART_LINES would fit (600 units, only with an absurd shot), the multiples of a wider
// step (kit::mark_step) instead.
inline constexpr double MOST_CHART_LINES = 24;
std::vector<double> chart_lines(const ChartScale& scale, float height);
// A point of the chart (carry and side in display units) on screen: x = cx + side / s,
// y = bottom − (carry − lo) / s.
ImVec2 chart_point(const ChartScale& scale, ImVec2 centre_bottom, double side, double carry);
// The 49 screen points of a club's ellipse (the first and the last coincide).
std::vector<ImVec2> ellipse_points(const gapping::Stats& stats, const units::Distance& unit, const ChartScale& scale,
                                   ImVec2 centre_bottom);

// =============================================================================================
// The card export

// Whether EXPORT can be opened: a result whose rows hold a bag club with at least one shot, and
// no export of this tile running.
bool export_enabled(const Gapped* result, bool running);
// The item labels of the EXPORT menu in order, with their formats.
struct FormatEntry {
    CardFormat format;
    std::string_view label;
};
inline constexpr std::array<FormatEntry, 3> FORMAT_MENU = {{
    {CardFormat::Png, "Image (PNG)"},
    {CardFormat::PdfA4, "PDF (A4)"},
    {CardFormat::PdfLetter, "PDF (Letter)"},
}};

// =============================================================================================
// The tile

// The state of one bag tile, kept in the explorer's per-tile store.
struct BagTileState {
    std::string range_from;  // the custom range dialog's fields
    std::string range_to;
    bool range_open = false;
    std::optional<RangeError> range_error;
    GappedRef gapped;  // the last result drawn
    std::shared_ptr<card::ExportSlot> export_slot;  // the last export: empty while it runs
    // An export whose save dialog is open: its job waits for the path.
    struct CardAsked {
        kestrin::ui::platform::PendingDialog dialog;
        card::ExportJob job;
    };
    std::optional<CardAsked> card_asked;
    bool editor_open = false;
};

class BagTile final : public kestrin::ui::explorer::TileKind {
public:
    struct Options {
        Repaint repaint;  // default: wakes the frame loop
        // The native save dialog of the card export; default: zenity.
        std::shared_ptr<kestrin::ui::platform::SaveChooser> saver;
        // The wall clock (seconds since the epoch); default: std::time.
        std::function<std::time_t()> now;
        // The group the two workers belong to; default: the calling thread's (the process's on the
        // main thread, stopped at the end of main).
        kestrin::thread::Group* group = nullptr;
    };

    // Builds the tile kind and starts its two workers.
    BagTile(hub::Hub hub, session::runner::Sessions finished, Options options);
    BagTile(hub::Hub hub, session::runner::Sessions finished);
    // For tests: over a store and a gapping service made by the caller.
    BagTile(hub::Hub hub, session::runner::Sessions finished, std::unique_ptr<BagStore> store,
            std::unique_ptr<GappingService> gapping, Options options);
    ~BagTile() override;

    std::string_view id() const override { return "bag"; }
    std::string name() const override;
    void header(kestrin::ui::explorer::HeaderRow& row, TileConfig& tile,
                kestrin::ui::explorer::TileView& view) const override;
    float title_min_width() const override { return 500.0f; }
    void body(TileConfig& tile, kestrin::ui::explorer::TileView& view) const override;

    // The bag record the training page shows too.
    const std::shared_ptr<SharedBag>& shared() const { return store_->shared(); }
    BagStore& store() const { return *store_; }
    const hub::Hub& hub() const { return hub_; }
    const session::runner::Sessions& finished() const { return finished_; }
    const Options& options() const { return options_; }

    // Pushes the view's simulator-results switch to the hub when it differs from what this tile
    // pushed last (or nothing was pushed yet).
    void push_gspro_results(bool on) const;
    // The proposal memo (see GappingService::proposal): computed off this thread at most once per
    // hub version; none before the first.
    std::optional<Proposal> proposal() const;
    // The gapping result for the key (see GappingService::gapping).
    GappedRef gapping(const GappingKey& key, std::time_t now) const;
    // The current wall-clock time.
    std::time_t now() const { return options_.now(); }
    // The tile states used for a view that brings no store of its own.
    kestrin::ui::explorer::TileStates& own_states() const { return own_states_; }

private:
    hub::Hub hub_;
    session::runner::Sessions finished_;
    Options options_;
    std::unique_ptr<BagStore> store_;
    std::unique_ptr<GappingService> gapping_;
    mutable std::mutex gspro_mutex_;
    mutable std::optional<bool> gspro_results_;
    mutable kestrin::ui::explorer::TileStates own_states_;
};

}  // namespace premium::bag::tile
