// The status overlay's grid: folding columns, figures and their colours, the status line, and the
// layout, measured with a fixed-width font so widths are known exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/ui/overlay/overlay.h"
#include "overlay_support.h"
#include "support/absurd.h"
#include "support/headless_ui.h"

namespace kestrin::ui::overlay {
namespace {

using settings::Column;
using I = settings::OverlayItem;
using test::fixed_measure;

// Only the layout and the one-line switch are set; the rest of the style keeps its defaults, so a
// case's outcome hangs on those two.
settings::OverlayStyle style_of(std::vector<Column> layout, bool one_line = false) {
    settings::OverlayStyle s;
    s.layout = std::move(layout);
    s.one_line = one_line;
    return s;
}

// The figures carry more decimals than the overlay shows, so the expected texts also pin the
// rounding: 5321.4 shows as 5321, -4.26 as -4.3 and -1.26 as -1.3. A case that needs something
// absent or different changes its own copy.
state::LastShot sample_shot() {
    state::LastShot shot;
    shot.ball = GsBall{.Speed = 150.04, .SpinAxis = -4.26, .TotalSpin = 5321.4, .HLA = -1.26, .VLA = 12.34};
    shot.club = GsClub{.Speed = 100.0, .AngleOfAttack = -2.0, .Path = 1.5};
    shot.tempo = Tempo{0.9, 0.3};
    shot.delivered = true;
    return shot;
}

// Codes 2 for the R10 and 1 for GSPro are the pair for which the status word is READY, as the
// table in StatusWordAndDetail shows.
const LinkState READY{"R10 ready", 2, 1};

// The status overlay over a last shot of each case of the absurd table (its figures as a shot of
// the history could hold them), every item shown and both impact pictures drawn in full: no cell
// and no caption says "NaN" or "inf", and the drawing stays small.
TEST(StatusCells, AbsurdFiguresAreShownAsAbsent) {
    // Holds the ImGui context for the whole test, so it has to be made before the first
    // begin_frame and outlive the last drawing.
    test_support::HeadlessUi ui;
    // A picture takes over its whole column, so each one gets a column with an empty bottom;
    // paired with a figure it would hide that figure from the check.
    const std::vector<Column> layout = {{I::Status, I::Club},    {I::BallSpeed, I::ClubSpeed}, {I::Smash, I::Spin},
                                        {I::Vla, I::Hla},        {I::SpinAxis, I::Tempo},      {I::Pin, I::Battery},
                                        {I::ImpactSide, std::nullopt}, {I::ImpactTop, std::nullopt}};
    for (const test_support::Absurd& c : test_support::ABSURD) {
        SCOPED_TRACE(c.what);
        // Starts afresh for each case, since make_parts writes into the shot's ball, club and
        // tempo and would otherwise leave one case's figures to the next.
        state::LastShot shot = sample_shot();
        test_support::make_parts(c, shot.ball, shot.club, shot.tempo);
        // The distance to the pin as the simulator's result of the case gives it.
        history::ShotRecord result;
        // Not each case yields a simulator result or a distance in it; 139 then stands in, so that
        // the pin cell still has a text to show.
        c.make(result);
        const std::string pin = pin_text(result.gspro ? result.gspro->to_pin.value_or(139.0) : 139.0, false);
        for (bool one_line : {false, true}) {
            const StatusCells cells = build_cells(style_of(layout, one_line), true, READY, "I7", 50, shot, pin);
            for (const auto& column : cells.columns)
                for (const auto& cell : column) {
                    // An empty place in the grid is a nullopt, here the bottom of both picture
                    // columns, and has no text to look at.
                    if (!cell) continue;
                    EXPECT_EQ(test_support::not_a_number_words(cell->text), std::vector<std::string>{}) << cell->text;
                }
            test_support::begin_frame(ImVec2(-1, -1), false);
            ImGui::Begin("overlay");
            // Widths come from the real fonts here, unlike in the layout test, and the laid-out
            // width then sets the width of the rectangle painted.
            const CellLayout laid = paint_cells(cells, font_measure());
            paint_status_overlay(ImGui::GetWindowDrawList(), Rect{{0, 0}, {content_width(laid), 120}}, cells);
            ImGui::End();
            ImGui::Render();
            // A new collector for each drawing keeps the vertex bound to one frame. It is filled
            // after Render because ImGui's draw data is valid only from there until the next frame
            // begins.
            test_support::DrawnFrames drawn;
            drawn.add(*ImGui::GetDrawData(), ui.atlas());
            EXPECT_EQ(drawn.not_a_number, std::vector<std::string>{});
            EXPECT_LT(drawn.most_vertices, 20'000);
        }
    }
}

// Sends one column at a time through build_cells and looks at both rows of the result. Folding
// leaves the surviving cell in the top row and nothing below, even when the picture that wins was
// asked for at the bottom.
TEST(StatusCells, ColumnsFoldPicturesAndDoubles) {
    struct Case {
        const char* name;
        Column column;
        std::array<std::optional<Cell::Kind>, 2> kinds;
        std::optional<I> top_item;
    };
    const Case cases[] = {
        {"same figure twice: one double cell", {I::Vla, I::Vla}, {Cell::Kind::Double, std::nullopt}, I::Vla},
        {"status twice stays two status cells", {I::Status, I::Status}, {Cell::Kind::Status, Cell::Kind::Status}, I::Status},
        {"a picture below takes the column", {I::BallSpeed, I::ImpactTop}, {Cell::Kind::Picture, std::nullopt}, I::ImpactTop},
        {"a picture above takes the column", {I::ImpactSide, I::Spin}, {Cell::Kind::Picture, std::nullopt}, I::ImpactSide},
        {"two figures", {I::Smash, I::Spin}, {Cell::Kind::Value, Cell::Kind::Value}, I::Smash},
        {"empty bottom", {I::Battery, std::nullopt}, {Cell::Kind::Battery, std::nullopt}, I::Battery},
        {"empty column", {std::nullopt, std::nullopt}, {std::nullopt, std::nullopt}, std::nullopt},
    };
    for (const auto& c : cases) {
        const StatusCells cells = build_cells(style_of({c.column}), false, READY, "I7", 50, sample_shot(), "20 m");
        // Even a wholly empty column stays in the cells; leaving it out is up to paint_cells,
        // which needs the original column numbers. The check is fatal because the loop below
        // indexes column 0.
        ASSERT_EQ(cells.columns.size(), 1u) << c.name;
        for (std::size_t row = 0; row < 2; ++row) {
            const auto& cell = cells.columns[0][row];
            EXPECT_EQ(cell ? std::optional(cell->kind) : std::nullopt, c.kinds[row]) << c.name << " row " << row;
        }
        // The empty column has no top cell, so its item must not be read.
        if (c.top_item) {
            EXPECT_EQ(cells.columns[0][0]->item, *c.top_item) << c.name;
        }
    }
}

TEST(StatusCells, FiguresTheirUnitsAndWhatIsMissing) {
    // Without club data the smash factor goes missing too, as it needs both speeds: 150.04 / 100.0
    // = 1.5004, shown as 1.50.
    state::LastShot no_club = sample_shot();
    no_club.club.reset();
    no_club.tempo.reset();
    struct Case {
        const char* name;
        I item;
        std::optional<state::LastShot> shot;
        bool metric;
        // The distance arrives as finished text, so the metric switch has no part in it here;
        // pin_text has already chosen the unit.
        std::optional<std::string> pin;
        std::string text;
    };
    // The speeds are held in mph and converted for display: 150.04 × 1.609344 = 241.47, shown as
    // 241.5 km/h. The tempo is the ratio of its two times, 0.9 / 0.3 = 3.0.
    const Case cases[] = {
        {"ball speed in mph", I::BallSpeed, sample_shot(), false, {}, "150.0 mph"},
        {"ball speed in km/h", I::BallSpeed, sample_shot(), true, {}, "241.5 km/h"},
        {"club speed", I::ClubSpeed, sample_shot(), false, {}, "100.0 mph"},
        {"smash", I::Smash, sample_shot(), false, {}, "1.50"},
        {"spin", I::Spin, sample_shot(), false, {}, "5321"},
        {"vla", I::Vla, sample_shot(), false, {}, "VLA 12.3°"},
        {"hla", I::Hla, sample_shot(), false, {}, "HLA -1.3°"},
        {"spin axis", I::SpinAxis, sample_shot(), false, {}, "Axis -4.3°"},
        {"tempo", I::Tempo, sample_shot(), false, {}, "3.0 : 1"},
        {"pin", I::Pin, sample_shot(), false, "11 yd", "11 yd"},
        {"club speed without club data", I::ClubSpeed, no_club, false, {}, "–"},
        {"smash without club data", I::Smash, no_club, false, {}, "–"},
        {"tempo without tempo", I::Tempo, no_club, false, {}, "–"},
        {"no shot yet", I::BallSpeed, std::nullopt, false, {}, "–"},
        {"pin only with a shot", I::Pin, std::nullopt, false, "11 yd", "–"},
        {"club of GSPro, with or without a shot", I::Club, std::nullopt, false, {}, "7-Iron"},
    };
    for (const auto& c : cases) {
        const Cell cell = cell_value(ValueContext{"I7", 40, c.pin, c.shot, c.metric}, c.item);
        EXPECT_EQ(cell.text, c.text) << c.name;
    }
    // The sample is the text a cell's width is reserved for. It follows the unit even when there
    // is no shot, so a column need not change width when the first figure arrives.
    EXPECT_EQ(cell_value(ValueContext{.metric = true}, I::BallSpeed).sample, "288.8 km/h");
    EXPECT_EQ(cell_value(ValueContext{}, I::Club).text, "–");
    EXPECT_EQ(cell_value(ValueContext{.battery = 40}, I::Battery).battery, std::optional<uint8_t>(40));
    // The distance goes in as metres: 10 / 0.9144 = 10.94, rounded to 11 yards.
    EXPECT_EQ(pin_text(10, false), "11 yd");
    EXPECT_EQ(pin_text(10, true), "10 m");
}

TEST(StatusCells, AMisreadColoursOnlyTheFiguresInDoubt) {
    const std::vector<I> figures = {I::Club, I::BallSpeed, I::ClubSpeed, I::Smash, I::Spin, I::Vla, I::Hla, I::SpinAxis, I::Tempo};
    // A doubtful smash factor also puts the club speed in doubt, but leaves the ball speed in its
    // normal colour. The other reasons each touch a single figure.
    const std::vector<std::pair<history::Misread, std::vector<I>>> cases = {
        {history::Misread::Smash, {I::ClubSpeed, I::Smash}},
        {history::Misread::Spin, {I::Spin}},
        {history::Misread::Launch, {I::Vla}},
        {history::Misread::Direction, {I::Hla}},
        {history::Misread::SpinAxis, {I::SpinAxis}},
    };
    for (const auto& [reason, doubted] : cases) {
        state::LastShot shot = sample_shot();
        shot.misread = reason;
        for (I item : figures) {
            const bool in_doubt = std::ranges::find(doubted, item) != doubted.end();
            // The club's name has a normal colour of its own, and no reason in the table turns it
            // amber.
            const ImU32 normal = item == I::Club ? FIGURE : WHITE;
            EXPECT_EQ(cell_value(ValueContext{"I7", {}, {}, shot, false}, item).colour, in_doubt ? AMBER : normal)
                << static_cast<int>(reason) << " " << static_cast<int>(item);
        }
    }
}

// Shows which trouble wins when there are several: with the R10 at 1, a missing GSPro is named
// before NOT READY. The link's own text is the detail until the R10 reaches 2; from then on the
// detail tells of GSPro or of an undelivered shot, and is absent when all is well.
TEST(StatusCells, StatusWordAndDetail) {
    state::LastShot undelivered = sample_shot();
    undelivered.delivered = false;
    struct Case {
        uint8_t r10;
        uint8_t gspro;
        std::optional<state::LastShot> shot;
        std::string word;
        ImU32 colour;
        std::optional<std::string> detail;
    };
    const Case cases[] = {
        {0, 1, {}, "NO R10", RED, "Searching (3)"},
        {1, 0, {}, "NO GSPRO", AMBER, "Searching (3)"},
        {1, 1, {}, "NOT READY", AMBER, "Searching (3)"},
        {2, 0, {}, "NO GSPRO", AMBER, "GSPro not connected"},
        {2, 1, sample_shot(), "READY", GREEN, std::nullopt},
        {2, 1, undelivered, "READY", GREEN, "Last shot NOT delivered to GSPro"},
    };
    for (const auto& c : cases) {
        // The layout is empty on purpose: the status word and its detail are worked out even when
        // no column shows them.
        const StatusCells cells =
            build_cells(style_of({}), false, LinkState{"Searching (3)", c.r10, c.gspro}, {}, {}, c.shot, {});
        EXPECT_EQ(cells.status, c.word) << int(c.r10) << int(c.gspro);
        EXPECT_EQ(cells.status_colour, c.colour) << int(c.r10) << int(c.gspro);
        EXPECT_EQ(cells.detail, c.detail) << int(c.r10) << int(c.gspro);
        EXPECT_EQ(cells.detail_colour, AMBER);
        // readiness must give the same colour and word as the cells, so that the two cannot drift
        // apart.
        EXPECT_EQ(readiness(c.r10, c.gspro == 1), std::pair(c.colour, c.word));
    }

    // Ready, with GSPro away: GSPro's own status text is the detail.
    state::OverlaySnapshot snap;
    snap.r10_code = 2;
    snap.gspro_code = 0;
    snap.gspro_status = "Waiting for GSPro (connection refused)";
    snap.to_pin = 10;
    snap.last_shot = sample_shot();
    // The pin's text appears only because the snapshot also has a last shot; its 10 metres become
    // 11 yards on the way.
    StatusCells cells = status_cells(style_of({{I::Pin, std::nullopt}}), false, false, snap);
    EXPECT_EQ(cells.status, "NO GSPRO");
    EXPECT_EQ(cells.detail, "Waiting for GSPro (connection refused)");
    EXPECT_EQ(cells.columns[0][0]->text, "11 yd");
    // The impact figures are filled in although the layout has no picture, and they are the shot's
    // unrounded values, not the displayed ones.
    ASSERT_TRUE(cells.impact);
    EXPECT_EQ(cells.impact->path, 1.5);
    EXPECT_EQ(cells.impact->vla, 12.34);
}

// Widths counted in bytes: the last line shown keeps as much of its text as fits before "…".
TEST(StatusCells, DetailLinesEndInAnEllipsisOnlyWhenTextIsLeftOver) {
    struct Case {
        std::string text;
        float width;
        std::size_t most;
        std::vector<std::string> want;
    };
    // The ellipsis counts as three bytes, which must fit along with the text: "ghijk" and "…" make
    // 5 + 3 = 8, filling a width of 8. In "Grüße" the ü and ß take two bytes each, so "Grü…" is 4
    // + 3 = 7, and adding the ß would make 9.
    const Case cases[] = {
        {"Searching (3)", 20, 1, {"Searching (3)"}},
        {"abcdef ghijkl mnopqr", 8, 3, {"abcdef", "ghijkl", "mnopqr"}},
        {"abcdef ghijkl mnopqr", 8, 2, {"abcdef", "ghijk\u2026"}},
        {"abcdef ghijkl mnopqr", 9, 1, {"abcdef\u2026"}},     // the whole line and "…"
        {"abcdef ghijkl mnopqr", 5, 1, {"ab\u2026"}},         // a word wider than the room
        {"Grüße aus Bülach", 8, 1, {"Grü\u2026"}},            // whole characters only
        {"ab cd", 2, 1, {"\u2026"}},                           // not even "…": it is drawn anyway
    };
    const auto measure = [](std::string_view t) { return static_cast<float>(t.size()); };
    for (const auto& c : cases)
        EXPECT_EQ(detail_lines(c.text, c.width, c.most, measure), c.want) << c.text << " in " << c.width;
}

TEST(StatusCells, LayoutOfColumnsAndOfOneRow) {
    const Measure m = fixed_measure();
    // Widths with a font whose every byte is half its size wide.
    const float status = cell_width(Cell{.kind = Cell::Kind::Status}, "NO GSPRO", false, m);
    EXPECT_EQ(status, 9 * 12 + 16);  // "NOT READY" is the widest word
    EXPECT_EQ(cell_width(Cell{.kind = Cell::Kind::Picture}, "", false, m), 126);
    EXPECT_EQ(cell_width(Cell{.kind = Cell::Kind::Picture}, "", true, m), 34);
    EXPECT_EQ(cell_width(Cell{.kind = Cell::Kind::Battery}, "", false, m), 5 * 6.5f + 32);
    // The text is a mere dash while the width expected below is that of the nine-byte sample: 9 ×
    // 7 + 22 = 85. A doubled figure is larger in the grid, 9 × 15 + 26 = 161, but shrinks back to
    // 85 in one row.
    const Cell speed{.kind = Cell::Kind::Value, .text = "–", .sample = "288.8 mph", .glyph = Glyph::BallSpeed};
    EXPECT_EQ(cell_width(speed, "", false, m), 9 * 7 + 22);
    Cell big = speed;
    big.kind = Cell::Kind::Double;
    EXPECT_EQ(cell_width(big, "", false, m), 9 * 15 + 26);
    EXPECT_EQ(cell_width(big, "", true, m), 9 * 7 + 22);

    struct Case {
        const char* name;
        std::vector<Column> layout;
        bool one_line;
        bool show_empty;
        // Each entry is the column, the row, the left edge and the width. Row -1 stands for a
        // whole column with its cells stacked; in one row each cell has an entry with its real
        // row.
        std::vector<LayoutEntry> entries;
        float height;
        // Zero means the content width is not checked for that case.
        float content_width;
    };
    const float spin = 5 * 7 + 22;  // "18888" and its glyph
    const float vla = 10 * 7;       // "VLA -88.8°"
    // Entries start at 18, stacked columns stand 24 apart and 20 follows the last one. With spin
    // 57 and vla 70 wide, the second column of "the wider of the two cells" starts at 18 + 70 + 24
    // = 112. In the first one-row case spin twice folds into a single cell, so the next ones start
    // at 18 + 57 + 16 = 91 and 91 + 70 + 16 = 177. A column left out does not renumber those after
    // it.
    const Case cases[] = {
        {"no column", {}, false, false, {}, 72, 38},
        {"no column, one row", {}, true, false, {}, 40, 38},
        {"empty columns are left out", {{std::nullopt, std::nullopt}, {I::Spin, std::nullopt}}, false, false,
         {{1, -1, 18, spin}}, 72, std::ceil(18 + spin + 20)},
        {"the wider of the two cells", {{I::Spin, I::Vla}, {std::nullopt, I::Tempo}}, false, false,
         {{0, -1, 18, vla}, {1, -1, 18 + vla + 24, 7 * 7 + 22}}, 72, 0},
        {"a picture makes the grid taller", {{I::BallSpeed, I::ImpactTop}}, false, false, {{0, -1, 18, 126}}, 96, 164},
        {"the preview keeps empty columns", {{std::nullopt, std::nullopt}}, false, true, {{0, -1, 18, 44}}, 72, 82},
        {"one row: every cell on its own, 16 apart", {{I::Spin, I::Spin}, {I::Vla, I::Hla}}, true, false,
         {{0, 0, 18, spin}, {1, 0, 18 + spin + 16, vla}, {1, 1, 18 + spin + 16 + vla + 16, vla}}, 40, 0},
        {"one row, two full columns", {{I::Vla, I::Hla}, {I::Vla, I::Hla}}, true, false,
         {{0, 0, 18, vla}, {0, 1, 18 + vla + 16, vla}, {1, 0, 18 + 2 * (vla + 16), vla}, {1, 1, 18 + 3 * (vla + 16), vla}},
         40, std::ceil(18 + 3 * (vla + 16) + vla + 20)},
    };
    for (const auto& c : cases) {
        const StatusCells cells = [&] {
            StatusCells s = build_cells(style_of(c.layout, c.one_line), false, READY, {}, {}, {}, {});
            // The switch is not part of the style, so it is set on the finished cells, before
            // paint_cells decides which columns to keep.
            s.show_empty = c.show_empty;
            return s;
        }();
        // Only the layout is worked out here, from the cells and the measure passed in; this test
        // sets up no ImGui context.
        const CellLayout layout = paint_cells(cells, m);
        EXPECT_EQ(layout.entries, c.entries) << c.name;
        EXPECT_EQ(layout.height, c.height) << c.name;
        if (c.content_width > 0) {
            EXPECT_EQ(content_width(layout), c.content_width) << c.name;
        }
    }
}

}  // namespace
}  // namespace kestrin::ui::overlay
