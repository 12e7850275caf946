#pragma once
// The overlay windows: small borderless windows that float over GSPro with live figures — the
// status overlay (a grid of cells: link state, club, the last shot's figures, battery, impact
// pictures), tile overlays (a shots-explorer tile over this session's shots) and extension
// overlays drawn by registered overlay kinds (extension.h).
//
// Once a frame, before any window is drawn, the shell runs the three drivers in order: status,
// tiles, extensions. They decide which windows exist this frame, their titles, sizes, positions
// and mouse pass-through, and claim the nine screen spots in that order. They talk to the
// desktop only through a `Desk`: the program's desk opens and closes one native window per
// overlay and runs each window's content inside that window's own frame; tests use a fake desk.
//
// What is shown — cells, texts, widths, placement, the fractions of a dropped window — is pure
// logic below, tested without a window; the drawing functions only paint it.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/clock/clock.h"
#include "core/gspro_log/gspro_log.h"
#include "core/history/record.h"
#include "core/settings/settings.h"
#include "core/state/state.h"
#include "core/ui/explorer/explorer.h"
#include "core/ui/kit/kit.h"
#include "core/ui/overlay/extension.h"
#include "core/ui/overlay/types.h"
#include "imgui.h"

namespace kestrin::ui {
class App;
namespace host {
struct Host;
class Window;
}  // namespace host
}  // namespace kestrin::ui

namespace kestrin::ui::overlay {

// ---------------------------------------------------------------------------------------------
// Colours shared by the overlay views (straight RGBA, as ImGui keeps them)

inline constexpr ImU32 PANEL = kit::rgb(11, 18, 32);
inline constexpr ImU32 CARD = kit::rgb(22, 33, 58);
inline constexpr ImU32 LINE = kit::rgb(34, 49, 79);
inline constexpr ImU32 ACCENT = kit::rgb(61, 111, 230);
inline constexpr ImU32 GREEN = kit::rgb(61, 220, 106);
inline constexpr ImU32 AMBER = kit::rgb(242, 179, 61);
inline constexpr ImU32 RED = kit::rgb(239, 91, 91);
inline constexpr ImU32 LABEL = kit::rgb(159, 176, 208);
inline constexpr ImU32 MUTED = kit::rgb(127, 143, 176);
inline constexpr ImU32 FIGURE = kit::rgb(214, 222, 238);
inline constexpr ImU32 WHITE = kit::rgb(255, 255, 255);
inline constexpr ImU32 CLUB_BLUE = kit::rgb(127, 166, 255);

// Premultiplied RGBA of an opaque colour at an opacity: each of the four channels times the
// opacity, plus 0.5, cut to a whole number, at most 255 ((11,18,32) at 0.5 is (6,9,16,128)).
std::array<uint8_t, 4> premultiplied(ImU32 colour, float opacity);
// The same colour as ImGui draws it: straight, with that alpha.
ImU32 at_opacity(ImU32 colour, float opacity);

// ---------------------------------------------------------------------------------------------
// Text measuring

// Width in points of a text in a face at a size in points. The windows pass one that measures
// with the interface's fonts (`font_measure`); tests pass a fixed-width one.
using Measure = std::function<float(kit::Face face, float points, std::string_view text)>;
Measure font_measure();

// ---------------------------------------------------------------------------------------------
// Status overlay cells

using settings::OverlayItem;

// The item's name: "Status", "Club", "Ball Speed", … translated ("VLA" and "HLA" are not).
std::string_view item_name(OverlayItem item);

// The small icons beside some figures.
enum class Glyph : uint8_t { BallSpeed, ClubSpeed, Smash, Spin, Pin, Tempo };

// One cell of the grid.
struct Cell {
    enum class Kind : uint8_t {
        Value,    // a figure: text, width sample, optional glyph, colour
        Status,   // the status line of the StatusCells
        Battery,  // the battery level
        Picture,  // impact_side or impact_top
        Double,   // a value shown across both rows of its column
    };
    Kind kind = Kind::Value;
    OverlayItem item = OverlayItem::Status;
    std::string text;    // value and double cells
    std::string sample;  // the widest text the figure takes, so the column does not jump
    std::optional<Glyph> glyph;
    ImU32 colour = WHITE;
    std::optional<uint8_t> battery;  // battery cells: percent, none while unknown
    bool operator==(const Cell&) const = default;
};

// A column: its top and bottom cell.
using CellColumn = std::array<std::optional<Cell>, 2>;

// What the impact pictures show; none without a last shot.
struct ImpactFigures {
    std::optional<double> attack;  // club angle of attack, degrees
    std::optional<double> path;    // club path, degrees
    double spin_axis = 0;
    double hla = 0;
    double vla = 0;
    bool operator==(const ImpactFigures&) const = default;
};

struct StatusCells {
    std::optional<ImpactFigures> impact;
    std::vector<CellColumn> columns;
    std::optional<std::string> detail;  // under the status word, always amber
    ImU32 detail_colour = AMBER;
    std::string status;  // the status word
    ImU32 status_colour = RED;
    float opacity = 0.85f;
    bool one_line = false;
    bool show_empty = false;  // the overlay page's preview keeps empty columns and slots
    bool operator==(const StatusCells&) const = default;
};

// The links as the status overlay sees them.
struct LinkState {
    std::string r10_status;
    uint8_t r10_code = 0;    // 0 searching or lost, 1 connected, 2 ready
    uint8_t gspro_code = 0;  // 1 connected, else not
};

// What value cells are made from.
struct ValueContext {
    std::optional<std::string> club;  // current club code in GSPro
    std::optional<uint8_t> battery;
    std::optional<std::string> pin;  // distance to the pin, as text
    std::optional<state::LastShot> shot;
    bool metric = true;  // speeds in km/h
};

// The status word and its colour: "NO R10" red, "NO GSPRO" amber, "NOT READY" amber, "READY"
// green (translated); the play page shows the same.
std::pair<ImU32, std::string> readiness(uint8_t r10_code, bool gspro_linked);

// "{:.0} m" of metres, or "{:.0} yd" of metres × 1.093613.
std::string pin_text(double metres, bool meters);

Cell cell_value(const ValueContext& context, OverlayItem item);

// The grid for a style and the figures given (the overlay page's preview passes sample ones).
StatusCells build_cells(const settings::OverlayStyle& style, bool metric, const LinkState& link,
                        const std::optional<std::string>& club, std::optional<uint8_t> battery,
                        const std::optional<state::LastShot>& shot, const std::optional<std::string>& pin);

// The grid from a snapshot of the global state; with the launch monitor ready and GSPro away,
// the detail is GSPro's own status text.
StatusCells status_cells(const settings::OverlayStyle& style, bool metric, bool meters,
                         const state::OverlaySnapshot& snapshot);
// The same from the global state now.
StatusCells status_cells(const settings::OverlayStyle& style, bool metric, bool meters);

// One laid-out column (two rows) or cell (one row), in points from the content's left.
struct LayoutEntry {
    std::size_t column = 0;
    int row = -1;  // one row: 0 top or 1 bottom cell of the column; two rows: -1 (the column)
    float x = 0;
    float width = 0;
    bool operator==(const LayoutEntry&) const = default;
};
struct CellLayout {
    std::vector<LayoutEntry> entries;
    float height = 72;
    bool operator==(const CellLayout&) const = default;
};

float cell_width(const Cell& cell, std::string_view status_word, bool one_line, const Measure& measure);
CellLayout paint_cells(const StatusCells& cells, const Measure& measure);
// Width of the status window's content: 38 with no entry, else the smallest whole number not
// below the last entry's right edge + 16 + 4.
float content_width(const CellLayout& layout);

// ---------------------------------------------------------------------------------------------
// Status overlay drawings (pixels of the current ImGui window; lengths in points times the
// kit's scale)

// Where each drawn slot lies: the overlay page finds where a dragged item goes.
struct Slot {
    std::size_t column = 0;
    int row = 0;  // 0 top, 1 bottom
    Rect rect;
};

std::vector<Slot> paint_status_overlay(ImDrawList* dl, const Rect& content, const StatusCells& cells);
// The detail's lines: the text wrapped to `width`, at most `most` lines; when it needs more, the
// last line shown ends in "…" with as much of its text as fits.
std::vector<std::string> detail_lines(std::string_view text, float width, std::size_t most,
                                      const std::function<float(std::string_view)>& measure);
void draw_glyph(ImDrawList* dl, Vec2 centre, Glyph glyph);
void draw_impact_side(ImDrawList* dl, const Rect& rect, const std::optional<ImpactFigures>& figures, bool full);
void draw_impact_top(ImDrawList* dl, const Rect& rect, const std::optional<ImpactFigures>& figures, bool full);
// A centred row of coloured texts at the bottom of a picture, "  ·  " between them.
void draw_captions(ImDrawList* dl, const Rect& rect, const std::vector<std::pair<std::string, ImU32>>& captions);

// Geometry of the drawings, in whatever unit the points are given.

// A filled triangle: its tip at `to`, its base `size` back along the line, half-width 0.55 size.
std::array<Vec2, 3> arrow_head(Vec2 from, Vec2 to, float size);
// centre + r (cos t, sin t) for t = start + k ÷ n × span, k = 0..n.
std::vector<Vec2> arc_points(Vec2 centre, float radius, float start, float span, int segments);
// The quadratic Bézier through p0, p1, p2 at n + 1 evenly spaced t.
std::vector<Vec2> curve_points(Vec2 p0, Vec2 p1, Vec2 p2, int segments);

// A picture's design frame: design point (a, b) is origin + (a u, b u).
struct Frame {
    Vec2 origin;
    float u = 1;
    Vec2 at(float a, float b) const { return {origin.x + a * u, origin.y + b * u}; }
};
// The top picture's arrow for an angle (degrees; drawn three times larger, 0 straight up, positive
// to the right) from the ball at (59, 88): shaft, head and the closed outline of both.
struct ImpactArrow {
    std::array<Vec2, 4> shaft;
    std::array<Vec2, 3> head;
    std::array<Vec2, 7> outline;
};
ImpactArrow impact_arrow(double angle, float length, float shaft_width, float head_width, float head_length,
                         const Frame& frame);
// The sideways bend of the ball flight in the top picture, in design units: 2.2 × the spin axis
// within ±40, none below 3 degrees either way.
float flight_bend(double spin_axis);
// The three points of the ball flight in design units.
std::array<Vec2, 3> flight_points(double hla, double spin_axis);
// Direction class of the start direction (0 pull, 1 straight, 2 push) and curve class of the spin
// axis (0 hook … 4 slice), as the shot shape names them.
int direction_class(double hla);
int curve_class(double spin_axis);

// ---------------------------------------------------------------------------------------------
// Placement and moving by hand

// Anchor of a position as fractions of the free room; none for off.
std::optional<Vec2> anchor(settings::OverlayPos pos);
// The translated name of a position ("Top left", …, "No overlay" for off).
std::string_view pos_label(settings::OverlayPos pos);

using Placed = std::map<settings::OverlayPos, Rect>;

// Where a window of `size` goes: at its hand-placed spot (fractions of the free room, clamped to
// 0…1; claims nothing), else at its anchor 14 points in from the area's edges, stacked 8 points
// below (bottom row: above) the overlay placed at that position before it in this frame, whose
// rect it then replaces; an anchored window is moved in where stacking would push it past the
// area's edge.
Vec2 place_overlay(Placed& placed, const Rect& area, settings::OverlayPos pos, const std::optional<settings::Pair>& spot,
                   Vec2 size);
// The factor, at most 1, by which a window of `size` is drawn smaller, its aspect kept, to fit
// `room`; 1 where either has no size.
float fit_factor(Vec2 size, Vec2 room);
// The fractions of the free room at which a window of `size` dropped at `p` stands: per axis
// (p − area.min) / (area − size) within 0…1, or 0 where there is no room.
settings::Pair drop_fractions(const Rect& area, Vec2 size, Vec2 p);

// Which entry a dropped spot belongs to.
struct SpotOwner {
    OverlayWindow window;
    std::string extension_id;  // extension overlays: the kind's id
};
// Stores a dropped spot in both records (the working copy first), each followed by
// keep_arrangement, then saves the last-saved record (what the file holds); a failed save logs
// "Could not save the settings: {}" and keeps the spot in both.
void store_spot(settings::Settings& working, settings::Settings& saved, const SpotOwner& owner, settings::Pair spot);

// One frame of dragging the window being moved (inside its content): the whole content is the
// drag area "move-overlay"; the window follows the native mouse (or the summed pointer movement
// while that is unknown), shows an outline with the badge "Drag to its place", and the drop
// position is answered on the frame the drag ends. `content` is in the window's pixels.
std::optional<Vec2> move_overlay(const Rect& content, Moving& moving, Vec2 window_pos);

// The move control row of the overlay page (72 points tall, full width): the position or "Placed
// by hand", the caller's caption, and "Move on screen" / "Done – drag it in GSPro", which starts
// or ends the move of this window. Off: not clickable.
void move_row(settings::OverlayPos pos, bool by_hand, std::string_view caption, std::optional<Moving>& moving,
              OverlayWindow window);
// The position picker: 3 × 3 cells on 128 × 72 points, the centre cell "OFF". True when a cell
// was clicked (also the current one); the position is then written and the caller clears the
// hand-placed spot.
bool spot_picker(settings::OverlayPos& pos, bool by_hand);
// The picker's cells in reading order.
inline constexpr std::array<settings::OverlayPos, 9> PICKER_CELLS = {
    settings::OverlayPos::TopLeft,    settings::OverlayPos::Top,    settings::OverlayPos::TopRight,
    settings::OverlayPos::Left,       settings::OverlayPos::Off,    settings::OverlayPos::Right,
    settings::OverlayPos::BottomLeft, settings::OverlayPos::Bottom, settings::OverlayPos::BottomRight,
};

// ---------------------------------------------------------------------------------------------
// Tile overlays

// The shots a tile overlay shows, as indices into the session: with `club_only` and a club known,
// the shots of exactly that club code; else all, in session order.
std::vector<std::size_t> shots_shown(const std::vector<history::ShotRecord>& session,
                                     const std::optional<std::string>& club, bool club_only);
// "NAME" or, with the club filter active, "NAME · CLUB NAME", upper case.
std::string tile_heading(std::string_view tile_name, const std::optional<std::string>& club, bool club_only);

// What the tile overlays' tiles draw from, built again only when it changes, so a tile's own
// caches (keyed by the list's version) hold from frame to frame.
struct TileLists {
    std::vector<history::ShotRecord> session;  // what `scope` was built from
    std::shared_ptr<const explorer::Scope> scope;
    struct Shown {
        std::shared_ptr<const explorer::Scope> scope;
        std::vector<std::size_t> indices;
        bool gspro_results = true;
        std::shared_ptr<const explorer::ShotList> list;
    };
    std::map<std::size_t, Shown> shown;  // by tile overlay index
};

// What one viewer of tile overlay bodies keeps from frame to frame: the newest shot of its last
// frame (nothing yet / none / its key), the shot it marks fresh, and its lists. The tile overlay
// windows share one; the overlay page's preview keeps its own, for it may show other shots (the
// sample shots): one shared by both would take either's newest shot for a new shot of the other
// and build the lists again every frame.
struct TileFeed {
    std::optional<std::optional<explorer::ShotKey>> newest_shot;
    std::optional<explorer::Fresh> fresh_shot;
    TileLists lists;
};

struct TileFlags {
    bool metric = true;         // speeds in km/h
    bool meters = true;         // distances in metres
    bool gspro_results = true;  // GSPro's values where present
};
// A tile overlay's content: the panel at the overlay's opacity, the heading, and the tile drawn
// read-only over this session's shots (or the current club's), fresh shot and lists from `feed`.
// Runs inside the tile overlay's window, and in the overlay page's preview.
void tile_overlay_body(App& app, TileFeed& feed, const Rect& content, std::size_t index,
                       const settings::TileOverlay& tile, const std::vector<history::ShotRecord>& session,
                       const std::optional<std::string>& club, TileFlags flags);

// ---------------------------------------------------------------------------------------------
// Overlay windows

// Values from the settings file (a hand edit can make them anything) and from overlay kinds, as
// the windows and the fonts can take them: the status overlay's scale within the overlay scale
// range, a tile overlay's content size from its width within the tile overlay width range, and
// any other content size within 1 … MAX_OVERLAY_SIDE points a side. NaN counts as the default.
inline constexpr float MAX_OVERLAY_SIDE = 2048;
float usable_scale(float scale);
Vec2 tile_content_size(float width);
Vec2 usable_size(Vec2 size);

// "overlay", "tile-overlay-{i}", "extension-overlay-{i}": stable from frame to frame.
std::string viewport_id(OverlayWindow window);

inline constexpr std::string_view STATUS_TITLE = "Kestrin Overlay";
inline constexpr std::string_view TILE_TITLE = "Kestrin Tile Overlay";
inline constexpr std::string_view EXTENSION_TITLE = "Kestrin Connect Overlay";

// One overlay window declared for this frame, with what its content needs.
struct Declared {
    OverlayWindow window;
    std::string viewport;
    std::string title;
    Vec2 declared_pos, declared_size;  // the first declaration's rect (kept for the window's life)
    Vec2 pos, size;                    // where the window stands now (screen points)
    Vec2 content_size;                 // points of the window's zoom
    float zoom = 1;                    // the status overlay's scale; 1 for the others
    bool passthrough = true;
    bool moved = false;  // this window is being moved by hand
    bool keep = false;   // treat the overlays as if GSPro were in front (a move is under way)
    bool no_window_visible = false;
    // Paints the content into its rect (pixels of the window), inside the window's frame.
    std::function<void(const Rect& content)> draw;
};

// What the drivers ask of the desktop and the global state.
class Desk {
public:
    virtual ~Desk() = default;
    // The monitor's size in the main window's points; none while unknown.
    virtual std::optional<Vec2> monitor_size() = 0;
    // The main window's zoom.
    virtual float zoom() = 0;
    // The visible room of the overlays' screen; none when no screen is found.
    virtual std::optional<Rect> screen_room() = 0;
    virtual gspro_log::Scene scene() = 0;
    virtual state::OverlaySnapshot overlay_snapshot() = 0;
    // This session's shots and GSPro's current club.
    virtual std::pair<std::vector<history::ShotRecord>, std::optional<std::string>> session_and_club() = 0;
    virtual const Measure& measure() = 0;
    // Shows the window this frame; a window not declared in a frame closes.
    virtual void declare(Declared window) = 0;
    // The window lets the mouse through, or takes it again.
    virtual void set_passthrough(const std::string& viewport, bool on) = 0;
};

// What all windows of a pass share.
struct Pass {
    Placed& placed;
    std::map<OverlayWindow, std::pair<Vec2, Vec2>>& overlay_rects;
    std::optional<Moving>& moving;
    std::map<OverlayWindow, bool>& passthrough;
    std::optional<std::pair<OverlayWindow, Vec2>>& dropped;
    Rect area;
    bool no_window_visible = false;
};

struct Placement {
    settings::OverlayPos pos = settings::OverlayPos::Off;
    std::optional<settings::Pair> spot;
};

// The per-frame drivers, always run together in this order, once a frame.
void show_status_overlay(App& app, Desk& desk);
void show_tile_overlays(App& app, Desk& desk);
void show_extension_overlays(App& app, Desk& desk);

// The room for tile and extension overlays this frame; none while GSPro shows its menus (unless
// one of them is being moved) or while the monitor is unknown.
std::optional<Rect> tile_area(App& app, Desk& desk);

// Declares a tile or extension window at its placement; answers the fractions of a drop of this
// window reported by its content.
std::optional<settings::Pair> show_tile_viewport(Pass& pass, Desk& desk, OverlayWindow window, std::string title,
                                                 Vec2 content_size, const Placement& placement,
                                                 std::function<void(const Rect&)> content);
std::optional<settings::Pair> show_extension_viewport(Pass& pass, Desk& desk, OverlayWindow window, std::string title,
                                                      Vec2 content_size, const Placement& placement,
                                                      std::function<void(const Rect&)> content);

// Sends the pass-through command only when it differs from the one last sent.
void set_passthrough(Desk& desk, std::map<OverlayWindow, bool>& sent, OverlayWindow window, bool on);

// The frame's overlays on the desktop: runs the three drivers over the host's windows and the
// window layer, then opens the windows declared for the first time (undecorated, never focused,
// in no task bar, above the others, transparent where the display allows) and closes those not
// declared, and sets each window's frame and follows the simulator's level with it (which shows
// or hides it). Called once a frame before any window is drawn, whether or not one is drawn.
void update_overlays(App& app, host::Host& host);
// Runs an overlay window's content inside its own frame (only a shown window is drawn): draws,
// handles a move by hand and, for the status overlay, writes its capture.
void draw_overlay_window(App& app, host::Window& window);

}  // namespace kestrin::ui::overlay
