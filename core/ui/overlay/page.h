#pragma once
// The overlay page: where the user edits what floats over GSPro — the status overlay, the tile
// overlays and the overlays of the registered kinds — and keeps whole sets of them as named
// arrangements (switch, rename, save as new, delete).
//
// What the page decides — the settings edits, arrangement names, the tab list, the column
// editor's choices, moves of status cells, the preview's scale and place — is pure logic below,
// tested without a window; the drawing functions only paint it and answer the frame's input.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock/clock.h"
#include "core/history/record.h"
#include "core/settings/settings.h"
#include "core/state/state.h"
#include "core/thread/thread.h"
#include "core/ui/overlay/extension.h"
#include "core/ui/overlay/overlay.h"
#include "core/ui/overlay/types.h"
#include "core/ui/page/page.h"

namespace kestrin::ui::overlay {

// ---------------------------------------------------------------------------------------------
// Settings edits
//
// Every edit changes both records the same way: the working copy (what the program shows), then
// the last-saved copy, each followed by keep_arrangement, so both hold the same overlays and each
// one's current arrangement equals its live overlay fields. Then the last-saved copy — what the
// file holds — is written at once (the working copy may hold settings-page edits not saved yet).
// A failed write is logged ("Could not save the settings: {}"); the edit stays in both records.
// An index outside a record's list changes nothing in that record.

// Writes the last-saved record; a failure is logged.
void save_settings(page::PageContext& context);

// Appends a new tile overlay: a Dispersion tile of size w2_h2 on the left, 360 points wide, at
// 85 % background, over the whole session.
void add_tile_overlay(page::PageContext& context);
void set_tile_overlay(page::PageContext& context, std::size_t i, const settings::TileOverlay& tile);
void put_tile_overlay(settings::Settings& record, std::size_t i, const settings::TileOverlay& tile);
void remove_tile_overlay(page::PageContext& context, std::size_t i);
// The status overlay's position, hand-placed spot and style.
void set_status_layout(page::PageContext& context, settings::OverlayPos overlay,
                       const std::optional<settings::Pair>& spot, const settings::OverlayStyle& style);
// Replaces the first entry whose id is `id`, byte for byte, or appends the entry.
void set_extension_overlay(page::PageContext& context, std::string_view id, const settings::ExtensionOverlay& entry);
void put_extension_overlay(settings::Settings& record, std::string_view id, const settings::ExtensionOverlay& entry);
// Removes arrangement i; the one that followed it becomes current (the one before it when it was
// the last) and its overlays are applied. Nothing is being moved on screen afterwards.
void delete_arrangement(page::PageContext& context, uint64_t i);
// One record: appends a copy of the current arrangement under `name` and makes it current. With
// an index past the end of the list, the live overlays are kept as an arrangement first.
void save_as_new_arrangement(std::string_view name, settings::Settings& record);
// Makes arrangement i current in both records and applies its overlays; i past the end changes
// nothing. Nothing is being moved on screen afterwards.
void switch_arrangement(page::PageContext& context, uint64_t i);
// Names the current arrangement in both records (the live overlays are kept as an arrangement
// first when the index lies past the end). Does not write the file: see RenameSaves.
void rename_arrangement(page::PageContext& context, std::string_view name);

// Renaming changes the settings on every keystroke. The file's content at rest is the same as if
// each keystroke were written, but it is written at most every RENAME_INTERVAL while typing,
// always with the final name: when the field is left, when the page is drawn past the interval,
// and when the page goes away.
inline constexpr auto RENAME_INTERVAL = std::chrono::milliseconds(250);
struct RenameSaves {
    bool pending = false;                    // a name not written yet
    std::optional<clock::Instant> written;  // the last write of a name

    // A keystroke changed the name at `now`: true when the file is to be written now (nothing
    // written within the interval).
    bool renamed(clock::Instant now);
    // Each frame after the field: true when a pending name is to be written now — the field is
    // no longer being typed in, or the interval has passed since the last write.
    bool due(clock::Instant now, bool typing) const;
    // The file was written.
    void wrote(clock::Instant now);
};

// ---------------------------------------------------------------------------------------------
// Tabs

// Which overlay the page edits.
struct PageTab {
    enum class Kind : uint8_t { Status, Tile, Extension };
    Kind kind = Kind::Status;
    std::size_t index = 0;  // tile overlay, or registered overlay kind

    static constexpr PageTab status() { return {}; }
    static constexpr PageTab tile(std::size_t i) { return {Kind::Tile, i}; }
    static constexpr PageTab extension(std::size_t i) { return {Kind::Extension, i}; }
    bool operator==(const PageTab&) const = default;
};

// One tab of the bar; no tab case: the add tab "+".
struct TabEntry {
    std::optional<PageTab> tab;
    std::string label;
    bool operator==(const TabEntry&) const = default;
};

// The tab list in the order it is laid out, from the right: "+", the tile overlays from the last
// to the first ("TILE {n}" translated with fewer than three, else the bare number), the overlay
// kinds from the last registered to the first (name, or short label when compact, in capitals),
// "STATUS" translated.
std::vector<TabEntry> page_tabs(std::size_t tile_overlays, const std::vector<extension::KindRef>& kinds, bool compact);

// The tab itself when its index fits the lists, else the status tab.
PageTab valid_tab(PageTab tab, std::size_t tile_overlays, std::size_t kinds);
// The tab after tile overlay i was removed, `left` tile overlays remaining: the one before it,
// else the first while any remain, else the status tab.
PageTab tab_after_removal(std::size_t i, std::size_t left);

// The bar on the card's heading row (points from the card's top left corner, x to the right).
struct BarPlace {
    // The heading as the card draws it: whole, or cut with "…" where the name would leave no room
    // for the selected tab and "+" (and "…" for the others).
    std::string heading;
    bool cut = false;
    float button_right = 0;  // the arrangement button spans 14 … button_right, 6 … 36
    bool compact = false;
    // Per tab of the list used (same order as page_tabs): its label's left and right edge, or none
    // when the tab did not fit and is offered in the menu of the "…" tab instead.
    std::vector<std::optional<std::pair<float, float>>> tabs;
    // The "…" tab's label edges, there only when some tabs are in its menu.
    std::optional<std::pair<float, float>> more;
};
// The arrangement button's width follows the heading as drawn (its width in "cond" 15 plus 1.5
// points a character, plus 58); the tabs go leftwards from 16 points inside the card's right edge,
// each as wide as its label in "cond" 15, 16 points apart. When the full labels do not fit between
// the button's end + 12 and that edge, the compact list is used. When the compact labels do not
// fit either, the row keeps the `selected` tab, then "+", then the others from the right, as many
// as fit beside a "…" tab at the row's left end; the rest go into that tab's menu. Shown tabs keep
// the list's order. A heading so long that the selected tab or "+" would not fit is cut (between
// characters, with "…") to leave just their room.
BarPlace bar_place(float card_width, std::string_view heading, std::size_t tile_overlays,
                   const std::vector<extension::KindRef>& kinds, PageTab selected, const Measure& measure);

// ---------------------------------------------------------------------------------------------
// Status overlay editing

using settings::Column;

// How a column's two slots are shown.
enum class ColumnForm : uint8_t {
    Impact,  // either slot holds an impact picture: it fills the column
    Double,  // the first slot is set and the second holds the same item: one tall cell
    Normal,  // two independent slots, either may be empty
};
ColumnForm column_form(const Column& column);
// Impact and double-height columns move as a whole.
inline bool whole_column(const Column& column) { return column_form(column) != ColumnForm::Normal; }

// One entry of the column editor's menu.
struct EditorEntry {
    enum class Kind : uint8_t { Item, Separator, Empty, DoubleHeight, RemoveColumn };
    Kind kind = Kind::Item;
    std::optional<settings::OverlayItem> item;  // Item
    bool selected = false;
    bool operator==(const EditorEntry&) const = default;
};
// The menu of slot r of column c: the items (never the status; the impact pictures, "Double
// height" and "Remove column" not in column 0) and "Empty".
std::vector<EditorEntry> editor_entries(const std::vector<Column>& layout, std::size_t c, int r);
// Carries out a chosen entry on the layout (indexes outside it change nothing).
void choose_entry(std::vector<Column>& layout, std::size_t c, int r, const EditorEntry& entry);

// A cell of the status preview on the page (pixels); the status cell (0, 0) is never one.
struct PreviewCell {
    std::size_t column = 0;
    int row = 0;
    Rect rect;
    bool operator==(const PreviewCell&) const = default;
};
// Where a dragged cell goes: onto another cell, or between columns (before column `column`;
// one past the last column is the end).
struct DropTarget {
    enum class Kind : uint8_t { Cell, Boundary };
    Kind kind = Kind::Cell;
    std::size_t column = 0;
    int row = 0;  // Cell
    float x = 0;  // Boundary: where its line is drawn
    bool operator==(const DropTarget&) const = default;
};
// The left edge of each column that has a cell, then (last column + 1, right edge of the
// rightmost cell).
std::vector<DropTarget> column_boundaries(const std::vector<PreviewCell>& cells);
// With the pointer between the cells' top and bottom, the nearest boundary at most `reach`
// pixels away; else the cell under the pointer unless it is the dragged one; else none.
std::optional<DropTarget> drop_target(const std::vector<PreviewCell>& cells, Vec2 pointer, std::size_t column, int row,
                                      float reach);
// The move of slot (column, row) onto the target, on the layout (see the page's help texts): a
// cell swaps with another cell (whole columns swap unless one is column 0), a boundary takes the
// item into a new column there or moves a whole column. The status cell never moves.
void move_layout(std::vector<Column>& layout, std::size_t column, int row, const DropTarget& target);

// ---------------------------------------------------------------------------------------------
// Preview

// Scale and top-left corner of an overlay on a preview (points): the scale is the smallest of
// `max_scale` and what fits the preview less 9 points each side; the corner stands at the
// fractions of the free room.
struct PreviewPlace {
    float scale = 1;
    Vec2 corner;
    bool operator==(const PreviewPlace&) const = default;
};
PreviewPlace preview_place(const Rect& preview, Vec2 content, float max_scale, Vec2 fractions);
// The fractions of an overlay's place: its hand-placed spot, else its position's anchor.
Vec2 place_fractions(settings::OverlayPos pos, const std::optional<settings::Pair>& spot);
// The "PREVIEW" label stands at the right for the positions at the bottom left and bottom.
bool label_at_right(settings::OverlayPos pos);
// The status overlay's content size on the preview (points): the laid-out width (38 with no
// column), the laid-out height.
Vec2 status_content(const CellLayout& layout);

// The tile preview's shots: this session's, or the sample shots while the session has none;
// the club: GSPro's current one, else the last shot's.
std::pair<std::vector<history::ShotRecord>, std::optional<std::string>> preview_shots(
    const std::vector<history::ShotRecord>& session, const std::optional<std::string>& club,
    const std::vector<history::ShotRecord>& samples);

// The position an extension overlay takes when switched on: the one remembered for its kind,
// else top right.
settings::OverlayPos switched_on(const std::map<std::string, settings::OverlayPos, std::less<>>& remembered,
                                 std::string_view id);
// Whether the extension tab's copy is stored: a new entry once it is shown, a stored one when
// anything changed.
bool store_extension(const std::optional<settings::ExtensionOverlay>& stored, const settings::ExtensionOverlay& copy);

// ---------------------------------------------------------------------------------------------
// The page

// The sample shots of the tile preview, made once on a thread of their own, "overlay-samples"
// (the engine takes a few milliseconds a shot), and kept for the life of the page.
class SampleShots {
public:
    SampleShots();
    // The shots once made; empty until then.
    std::vector<history::ShotRecord> get() const;
    // Waits until they are made.
    void wait() const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable made_;
    std::vector<history::ShotRecord> shots_;
    bool ready_ = false;
    // Last: stopping it waits for the worker before what it fills goes.
    thread::Group workers_;
};

class OverlayPage final : public page::Page {
public:
    OverlayPage();
    // A name typed last and not written yet is written now.
    ~OverlayPage() override;

    std::string id() const override { return "overlay"; }
    std::string label() const override;
    void ui(page::PageContext& context) override { show(context); }
    void show(page::PageContext& context);

    // An arrangement whose deletion waits for the confirmation.
    std::optional<uint64_t> delete_request;
    PageTab tab;
    // The last position each kind's stored entry had while its tab showed it.
    std::map<std::string, settings::OverlayPos, std::less<>> remembered;
    // The status preview's cells of the last frame (pixels of the main window).
    std::vector<PreviewCell> preview_cells;
    // The sample last shot of the status preview.
    state::LastShot sample_shot;
    RenameSaves renames;

    // Where a pending name is written from when the page goes away: the last-saved record of the
    // frame that typed it (the application's, which outlives its pages).
    settings::Settings* flush_to = nullptr;
    // The status preview's cell whose column editor is open.
    std::optional<std::pair<std::size_t, int>> editing;
    // The tile preview's newest and fresh shot and lists, apart from the tile overlay windows'.
    TileFeed preview_feed;
    // The status tab's row of cards: at least 254 points, and as tall as the last frame found
    // their content (points), so its last row is never cut.
    float status_row = 254;

    const SampleShots& samples() const { return samples_; }

private:
    SampleShots samples_;
};

// Each frame of the application, whether the page is drawn or not: a name typed last and not
// written yet is written once the page is no longer the one shown, or once the interval has
// passed since the last write.
void write_pending_name(OverlayPage& page, bool shown, clock::Instant now);

// The arrangement menu, as a popup under the button just drawn: one entry per arrangement (a
// click switches to it); when `editable`, also the name field, "Save as a new arrangement" and,
// with two or more arrangements, "Delete arrangement". Switching and saving as new are carried
// out here; renames go through `renames` (null: written at once).
struct MenuResult {
    std::optional<uint64_t> delete_request;
    bool typing = false;    // the name field has the keyboard
    bool switched = false;  // switched or saved as new: the page's copies of this frame are stale
};
MenuResult arrangement_menu(page::PageContext& context, std::string_view popup_id, bool open_now, Vec2 below,
                            bool editable, RenameSaves* renames, const clock::Clock& clock);

// Where the bar goes on the heading row of the page's card (pixels), for the arrangement's
// heading: what the card draws as its title and the bar lays out.
BarPlace page_bar_place(const OverlayPage& page, const page::PageContext& context, const Rect& card,
                        std::string_view heading);
// The arrangement button and the tabs on the heading row of the page's card, where `place` put them.
void page_bar(OverlayPage& page, page::PageContext& context, const Rect& card, const BarPlace& place);

// Card bodies, drawn inside kit::card on the page's copy of the overlay.
void status_card(settings::OverlayPos& overlay, std::optional<settings::Pair>& spot, float& scale, float& opacity,
                 bool& one_line, std::optional<Moving>& moving);
void contents_card(std::vector<Column>& layout);
void column_editor(std::vector<Column>& layout, std::size_t c, int r);
void tile_card(settings::TileOverlay& tile, std::size_t i, bool& remove, std::optional<Moving>& moving,
               const settings::Settings& settings);
void extension_card(settings::ExtensionOverlay& entry, std::size_t i, const extension::OverlayKind& kind,
                    const std::map<std::string, settings::OverlayPos, std::less<>>& remembered,
                    std::optional<Moving>& moving);

}  // namespace kestrin::ui::overlay
