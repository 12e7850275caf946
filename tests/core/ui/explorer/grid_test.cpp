// The grid of a page of tiles, the first-fit placement and the queued tile edits.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/i18n/i18n.h"
#include "core/ui/explorer/explorer.h"

using namespace kestrin;
using namespace kestrin::ui::explorer;
using S = settings::TileSize;

// Gaps of 8 lie between the cells, so a cell's side is the area less its gaps, divided by the
// count: 1000 wide in 4 columns gives (1000 - 24) / 4 = 244, and 600 high in 3 rows gives 584 / 3.
// The column counts keep cells roughly square: rows of 46 leave room for 1008 / 54 = 18.7 columns,
// hence 18.
TEST(TileGrid, RowsComeFromTheHeightAndColumnsFollow) {
    struct Case {
        float w, h;
        uint32_t columns, rows;
        float cell_w, cell_h;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // A cell's height stops at 40 but its width has no such floor: a width of -50 gives (-50 - 8)
    // / 2 = -29, and NaN, counted as 0, gives -4. Code that draws with cell_w must therefore
    // expect a negative value.
    const std::vector<Case> cases = {
        {1000, 600, 4, 3, 244, 584.0f / 3},
        {1000, 100, 18, 2, 48, 46},
        {964, 312, 6, 2, (964 - 40) / 6.0f, 152},
        {20, 312, 2, 2, 6, 152},                       // narrow: still two columns
        {-50, -50, 2, 2, -29, 40},                     // a collapsed area
        {std::nanf(""), std::nanf(""), 2, 2, -4, 40},  // no size at all
    };
    for (const auto& c : cases) {
        const Grid g = grid_for(c.w, c.h);
        EXPECT_EQ(g.columns, c.columns) << c.w << " × " << c.h;
        EXPECT_EQ(g.rows, c.rows) << c.w << " × " << c.h;
        EXPECT_FLOAT_EQ(g.cell_w, c.cell_w) << c.w << " × " << c.h;
        EXPECT_FLOAT_EQ(g.cell_h, c.cell_h) << c.w << " × " << c.h;
    }
    // Huge or endless areas stay within the bound.
    for (float big : {1e9f, inf}) {
        const Grid g = grid_for(big, big);
        EXPECT_LE(g.rows, MAX_CELLS);
        EXPECT_LE(g.columns, MAX_CELLS);
        // An infinite area shared among a bounded number of cells would still be infinite, so the
        // size has to be bounded as well as the counts.
        EXPECT_TRUE(std::isfinite(g.cell_w) && std::isfinite(g.cell_h));
    }
}

TEST(TileGrid, FirstFitPlacesEveryTile) {
    struct Case {
        const char* what;
        std::vector<S> sizes;
        uint32_t columns, rows;
        std::vector<Placement> expected;
        uint32_t used;
    };
    // Placements read column, row, width, height. In the hole cases W3H2 finds just two columns
    // free beside W2H1 and drops to row 1; the later W1H1 searches from the top again and lands at
    // column 2 of row 0. The grid's rows do not limit placement: a Page tile below a small one
    // ends at row 1 + 3 = 4 of a grid of 3.
    const std::vector<Case> cases = {
        {"small tiles fill beside a big one", {S::W2H2, S::W1H1, S::W1H1, S::W4H2}, 4, 2,
         {{0, 0, 2, 2}, {2, 0, 1, 1}, {3, 0, 1, 1}, {0, 2, 4, 2}}, 4},
        {"a hole stays where nothing fits", {S::W2H1, S::W3H2}, 4, 2, {{0, 0, 2, 1}, {0, 1, 3, 2}}, 3},
        {"a later small tile fills the hole", {S::W2H1, S::W3H2, S::W1H1}, 4, 2,
         {{0, 0, 2, 1}, {0, 1, 3, 2}, {2, 0, 1, 1}}, 3},
        {"cut to the grid", {S::W4H2}, 3, 2, {{0, 0, 3, 2}}, 2},
        {"page takes the grid", {S::W1H1, S::Page}, 5, 3, {{0, 0, 1, 1}, {0, 1, 5, 3}}, 4},
        {"the default range page", {S::W3H2, S::W2H2, S::W1H2}, 6, 2, {{0, 0, 3, 2}, {3, 0, 2, 2}, {5, 0, 1, 2}}, 2},
        {"the add cell on an empty page", {S::W1H1}, 4, 2, {{0, 0, 1, 1}}, 1},
        {"nothing", {}, 4, 2, {}, 0},
    };
    for (const auto& c : cases) {
        const auto placed = place_tiles(c.sizes, c.columns, c.rows);
        EXPECT_EQ(placed, c.expected) << c.what;
        // The count comes from the lowest edge of the whole set, not from the last tile: with the
        // hole filled, the last tile ends at row 1 but 3 rows are used.
        EXPECT_EQ(used_rows(placed), c.used) << c.what;
    }
}

TEST(TileGrid, SizeLabels) {
    // The escape takes exactly four hex digits, so the 2 after it is the tile's height.
    EXPECT_EQ(size_label(S::W3H2), "3\u00D72");
    EXPECT_EQ(size_label(S::Page), "Page");
    // The language is shared by the whole process, so it is put back to English at the end for the
    // tests that run after this one.
    i18n::set(i18n::Language("de"));
    EXPECT_EQ(size_label(S::Page), std::string(i18n::tr("Page")));
    EXPECT_EQ(size_label(S::W1H1), "1\u00D71");
    i18n::set(i18n::Language("en"));
}

TEST(TileEdits, AppliedInOrderSkippingWhatNoLongerExists) {
    const auto abc = [] {
        return std::vector<settings::Tile>{{.kind = "A"}, {.kind = "B", .size = S::W1H1}, {.kind = "C"}};
    };
    const auto kinds = [](const std::vector<settings::Tile>& tiles) {
        std::string out;
        for (const auto& t : tiles) out += t.kind;
        return out;
    };
    struct Case {
        const char* what;
        std::vector<Edit> edits;
        std::string expected;
        bool changed;
    };
    // Each edit sees the list its predecessors left: after Remove{0} the list is BC, so Kind{2}
    // finds nothing and is skipped, and Remove{1} takes C. A drag takes the tile out before
    // putting it back in, so Drag{0, 2} makes BC and then BCA.
    const std::vector<Case> cases = {
        {"drag the first onto the last", {edit::Drag{0, 2}}, "BCA", true},
        {"drag the last onto the first", {edit::Drag{2, 0}}, "CAB", true},
        {"drop on itself", {edit::Drag{1, 1}}, "ABC", false},
        {"drag target past the end is cut", {edit::Drag{0, 9}}, "BCA", true},
        {"drag from nowhere", {edit::Drag{5, 0}}, "ABC", false},
        {"move later", {edit::Move{0, +1}}, "BAC", true},
        {"move the last later", {edit::Move{2, +1}}, "ABC", false},
        {"move the first earlier", {edit::Move{0, -1}}, "ABC", false},
        {"remove then an index that is gone", {edit::Remove{0}, edit::Kind{2, "Z"}, edit::Remove{1}}, "B", true},
        {"add", {edit::Add{"scatter"}}, "ABCscatter", true},
        {"kind", {edit::Kind{1, "flight"}}, "AflightC", true},
        {"replay changes nothing", {edit::Replay{ShotKey{"t", 1}}}, "ABC", false},
    };
    for (const auto& c : cases) {
        auto tiles = abc();
        const EditsApplied applied = apply_edits(tiles, c.edits);
        EXPECT_EQ(kinds(tiles), c.expected) << c.what;
        EXPECT_EQ(applied.changed, c.changed) << c.what;
    }
}

// A replay is handed back in the result instead of altering a tile, so it can share a batch with
// real edits.
TEST(TileEdits, KindSizeAndOptionsEditsKeepTheRestOfTheTile) {
    std::vector<settings::Tile> tiles = {{.kind = "dispersion", .size = S::W1H2, .extra = {{"total", json::Value::boolean(true)}}}};
    const settings::Extra options = {{"averages", json::Value::boolean(true)}};
    const std::vector<Edit> edits = {edit::Kind{0, "table"}, edit::Size{0, S::W4H2}, edit::Replay{ShotKey{"t", 3}}};
    const EditsApplied applied = apply_edits(tiles, edits);
    EXPECT_EQ(tiles[0], (settings::Tile{.kind = "table", .size = S::W4H2, .extra = {{"total", json::Value::boolean(true)}}}));
    EXPECT_EQ(applied.replay, (ShotKey{"t", 3}));
    apply_edits(tiles, std::vector<Edit>{edit::Config{0, options}});
    // Options are replaced as a whole, not merged: the earlier "total" is gone.
    EXPECT_EQ(tiles[0].extra, options);
    apply_edits(tiles, std::vector<Edit>{edit::Add{"flight"}});
    EXPECT_EQ(tiles[1], (settings::Tile{.kind = "flight", .size = S::W2H2}));
}
