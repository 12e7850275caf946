// The tile-kind registry, the unknown-kind notice and the tile state stores.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>

#include "core/i18n/i18n.h"
#include "core/ui/explorer/explorer.h"
#include "imgui.h"
#include "support/headless_ui.h"

using namespace kestrin;
using namespace kestrin::ui::explorer;

namespace {

// A kind with an id of the test's choosing; `tag` tells two kinds of one id apart.
struct NamedKind final : TileKind {
    std::string id_, tag;
    mutable int bodies = 0;
    NamedKind(std::string id, std::string tag) : id_(std::move(id)), tag(std::move(tag)) {}
    std::string_view id() const override { return id_; }
    std::string name() const override { return "Named " + tag; }
    void body(settings::Tile&, TileView&) const override { ++bodies; }
};

// Ids unique in this binary: the registry lives as long as the process.
std::string fresh_id(std::string_view stem) {
    static std::atomic<int> n{0};
    return std::string(stem) + "-" + std::to_string(++n);
}

std::vector<std::string> ids() {
    std::vector<std::string> out;
    for (const auto& k : tile_kinds()) out.emplace_back(k->id());
    return out;
}

}  // namespace

TEST(TileRegistry, BuiltInsComeFirstAndAreNeverReplacedOrDuplicated) {
    const auto before = ids();
    ASSERT_GE(before.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(before.begin(), before.begin() + 5),
              (std::vector<std::string>{"table", "details", "dispersion", "scatter", "flight"}));

    register_tile_kind(std::make_shared<NamedKind>("table", "impostor"));
    EXPECT_EQ(ids(), before);
    EXPECT_EQ(tile_name("table"), "Table");

    const std::string id = fresh_id("bagish");
    EXPECT_EQ(tile_name(id), id);  // unknown until registered
    register_tile_kind(std::make_shared<NamedKind>(id, "first"));
    register_tile_kind(std::make_shared<NamedKind>(id, "second"));
    const auto after = ids();
    EXPECT_EQ(after.size(), before.size() + 1);
    EXPECT_EQ(after.back(), id);
    EXPECT_EQ(tile_name(id), "Named first");
}

TEST(TileRegistry, UnknownKindShowsItsNoticeAndKeepsTheTile) {
    EXPECT_EQ(unknown_kind_notice("bag"), "This tile needs a newer or extended version of the app (\u201Cbag\u201D).");
    i18n::set(i18n::Language("de"));
    EXPECT_EQ(unknown_kind_notice("bag"), "Diese Kachel braucht eine neuere oder erweiterte Version der App (\u201Ebag\u201C).");
    i18n::set(i18n::Language("en"));

    test_support::HeadlessUi ui;
    test_support::begin_frame(ImVec2(0, 0), false);
    ImGui::Begin("page");
    settings::Tile tile{.kind = "from-the-future", .size = settings::TileSize::W3H2, .extra = {{"x", json::Value::boolean(true)}}};
    const settings::Tile before = tile;
    TileView view;
    tile_body(ImVec2(10, 10), ImVec2(300, 200), tile, view);
    ImGui::End();
    ImGui::Render();
    EXPECT_EQ(tile, before);
}

TEST(TileRegistry, BodyOfARegisteredKindIsDrawnAndACollapsedRectDrawsNothing) {
    const std::string id = fresh_id("counting");
    auto kind = std::make_shared<NamedKind>(id, "c");
    register_tile_kind(kind);
    test_support::HeadlessUi ui;
    test_support::begin_frame(ImVec2(0, 0), false);
    ImGui::Begin("page");
    settings::Tile tile{.kind = id};
    TileView view;
    tile_body(ImVec2(10, 10), ImVec2(200, 100), tile, view);
    tile_body(ImVec2(10, 10), ImVec2(5, 100), tile, view);                       // negative width
    tile_body(ImVec2(10, 10), ImVec2(200, std::nanf("")), tile, view);          // not a number
    ImGui::End();
    ImGui::Render();
    EXPECT_EQ(kind->bodies, 1);
}

// ---- Tile state ---------------------------------------------------------------------------------

namespace {
struct Camera3 {
    int yaw = 7;
};
struct Counter {
    int n = 0;
};
}  // namespace

TEST(TileStates, PerTileStateIsKeptByPositionAndReplacedOnTypeMismatch) {
    TileStates states;
    {
        auto cam = states.of_tile<Camera3>(TileKey{0, 1});
        cam->yaw = 40;
    }
    EXPECT_EQ(states.of_tile<Camera3>(TileKey{0, 1})->yaw, 40);
    EXPECT_EQ(states.of_tile<Camera3>(TileKey{1, 1})->yaw, 7);           // another page, another state
    EXPECT_EQ(states.of_tile<Counter>(TileKey{0, 1})->n, 0);             // another type: a fresh one
    EXPECT_EQ(states.of_tile<Camera3>(TileKey{0, 1})->yaw, 7);           // and the old one is gone
    EXPECT_EQ(states.of_tile<Camera3>(overlay_tile_key(0))->yaw, 7);
    EXPECT_EQ(overlay_tile_key(2), (TileKey{UINT64_MAX, 1002}));
}

TEST(TileStates, PerTypeStateIsSharedAndBothMapsCanBeHeldAtOnce) {
    TileStates states;
    {
        auto shared = states.of_type<Counter>();
        auto mine = states.of_tile<Counter>(TileKey{0, 0});  // the other map: allowed while holding
        shared->n = 3;
        mine->n = 9;
    }
    EXPECT_EQ(states.of_type<Counter>()->n, 3);
    EXPECT_EQ(states.of_tile<Counter>(TileKey{0, 0})->n, 9);
}

TEST(TileStatesDeathTest, AskingForAMapThatIsHeldAborts) {
    TileStates states;
    EXPECT_DEATH(
        {
            auto held = states.of_tile<Counter>(TileKey{0, 0});
            auto again = states.of_tile<Counter>(TileKey{0, 1});
        },
        "tile state asked for again");
}

// An unknown kind's id comes from the settings file: the edit-mode chooser shows it whole, even
// with "##" or "%" in it, where a widget label would end at "##".
TEST(TileRegistry, TheKindChooserShowsAnUnknownKindsWholeId) {
    test_support::HeadlessUi ui;
    ImGui::GetStyle().AntiAliasedLinesUseTex = false;  // lines on the white pixel: only letters elsewhere
    const auto letter_corners = [&](const std::string& kind) {
        std::vector<settings::Tile> tiles{settings::Tile{.kind = kind, .size = settings::TileSize::W3H2}};
        const std::vector<Placement> placements{{0, 0, 3, 2}, {3, 0, 1, 1}};
        TilesFrame frame;
        frame.grid = Grid{6, 4, 120, 60};
        frame.area = ImVec2(720, 240);
        frame.placements = placements;
        frame.editing = true;
        std::vector<Edit> queue;
        std::optional<ShotKey> picked;
        std::vector<std::pair<ImVec2, ImVec2>> rects;
        size_t corners = 0;
        for (int f = 0; f < 2; ++f) {  // the second draws with the sizes the first asked for
            test_support::begin_frame({-1, -1}, false);
            ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
            draw_tiles(frame, tiles, queue, picked, rects);
            const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
            corners = 0;
            for (const ImDrawVert& v : ImGui::GetWindowDrawList()->VtxBuffer) corners += v.uv.x != white.x || v.uv.y != white.y;
            ImGui::End();
            ImGui::Render();
            ui.rebake();
        }
        return corners;
    };
    // Short enough for the chooser of a wide tile: five more letters than "q" alone.
    EXPECT_GE(letter_corners("q##x%d"), letter_corners("q") + 4 * 5);
}
