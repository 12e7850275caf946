#pragma once
// The bag tile's drawing, one piece per file: the body and its labels (body.cpp), the proposal,
// the add control and the bag editor (editor.cpp), the header with the period chooser and the
// custom range dialog (header.cpp), the gapping table and chart (table.cpp) and the card export
// control (export.cpp). Main thread only, inside the explorer's frame; internal to the module.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ui/kit/kit.h"
#include "imgui.h"
#include "premium/bag/tile/tile.h"

namespace premium::bag::tile::views {

using kestrin::ui::explorer::HeaderRow;
using kestrin::ui::explorer::TileView;

// The tile's slots.
void body(const BagTile& tile, TileConfig& config, TileView& view);
void header(const BagTile& tile, HeaderRow& row, TileConfig& config, TileView& view);

// The tile's state kept for this view (the tile's own store when the view brings none).
kestrin::ui::explorer::Borrowed<BagTileState> state_of(const BagTile& tile, TileView& view);

// ---- Small pieces shared by the files

// How soon a tile drawn while the hub loads the stored history looks again: the load wakes no one.
inline constexpr std::chrono::milliseconds HISTORY_LOOK_AGAIN{100};
// The body shows a stand-in ("Loading…") while a worker or the hub's load makes what it asked
// for: the frame is unfinished, and before the history is in the tile asks to be drawn again.
void stand_in_drawn(const BagTile& tile);

// A label at the cursor in the body face: size in points, colour.
void label(std::string_view text, float points, ImU32 colour);
// "DR · Driver".
std::string club_text(std::string_view code);
// A frameless text button in size 13: (159,176,208) when enabled, (34,49,79) when not; the
// pointing hand while hovered. Drawn at the cursor; true when clicked while enabled.
bool text_button(std::string_view text, bool enabled);
// Its size in pixels.
ImVec2 text_button_size(std::string_view text);
// A modal dialog in the tile dialogs' look (the kit's, with radius 8) whose content is `width`
// points wide. Opens it when needed; false when it is not shown. Call kit::end_modal after drawing
// the content when true.
inline bool begin_dialog(const char* id, float width) { return kestrin::ui::kit::begin_modal(id, width + 40, 8); }

// ---- The pieces

// The proposal block: hint, CONFIRM, the proposed clubs.
void proposal_block(const BagTile& tile, const std::vector<Club>& proposed);
// The add control: a drop-down "Add club" offering the addable codes not in the bag; the code
// chosen this frame.
std::optional<std::string> add_control(const char* id, const Bag& bag, const std::vector<std::string>& addable);
// The bag editor's content; true when it should close (DONE, Escape or a click outside).
bool bag_editor(const BagTile& tile, TileConfig& config, TileView& view, const Bag& bag,
                const std::vector<std::string>& addable);
// The gapping section: the request cycle, then the table and, on wide tiles, the chart.
void gapping_section(const BagTile& tile, TileConfig& config, TileView& view, const Bag& bag, BagTileState& state);
// The EXPORT control in the header, and the save dialog it asks.
void export_control(const BagTile& tile, HeaderRow& row, TileConfig& config, TileView& view, const Bag& bag,
                    BagTileState& state);
// The save dialog's answer once it closed: the export it starts, or the message of a dialog that
// could not be shown; a cancel leaves the last message.
void take_card_answer(BagTileState& state);

}  // namespace premium::bag::tile::views
