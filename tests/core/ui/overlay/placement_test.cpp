// Where overlay windows stand: anchors with their margins, stacking on a shared position,
// hand-placed spots, the fractions a drop stores, and storing them in both settings records.
#include <gtest/gtest.h>

#include "core/files/files.h"
#include "core/i18n/i18n.h"
#include "core/ui/overlay/overlay.h"
#include "support/log_mark.h"
#include "support/temp_home.h"

namespace kestrin::ui::overlay {
namespace {

using P = settings::OverlayPos;
using settings::Pair;

const Rect AREA{{0, 25}, {1440, 875}};

TEST(OverlayPlacement, AnchorsMarginsAndSpots) {
    struct Case {
        const char* name;
        P pos;
        std::optional<Pair> spot;
        Vec2 size;
        Rect area;
        Vec2 want;
    };
    const Case cases[] = {
        {"top right, 14 in from both edges", P::TopRight, {}, {200, 100}, AREA, {1226, 39}},
        {"top left", P::TopLeft, {}, {200, 100}, AREA, {14, 39}},
        {"centre of the left edge", P::Left, {}, {200, 100}, AREA, {14, 25 + 14 + (850 - 100 - 28) / 2.0f}},
        {"bottom", P::Bottom, {}, {200, 100}, AREA, {14 + (1440 - 200 - 28) / 2.0f, 875 - 14 - 100}},
        {"no room: the top left", P::BottomRight, {}, {2000, 1000}, AREA, {0, 25}},
        {"spot in the free room", P::TopRight, Pair{0.5f, 0.25f}, {240, 50}, AREA, {600, 25 + 200}},
        {"spot beyond the edges is clamped", P::TopRight, Pair{1.5f, -0.2f}, {200, 100}, AREA, {1240, 25}},
        {"spot with no room", P::TopRight, Pair{0.7f, 0.7f}, {2000, 1000}, AREA, {0, 25}},
    };
    for (const auto& c : cases) {
        Placed placed;
        EXPECT_EQ(place_overlay(placed, c.area, c.pos, c.spot, c.size), c.want) << c.name;
        // A hand-placed window claims no position; an anchored one claims its rect.
        if (c.spot) {
            EXPECT_TRUE(placed.empty()) << c.name;
        } else {
            EXPECT_EQ(placed.at(c.pos), Rect::at(c.want, c.size)) << c.name;
        }
    }
}

TEST(OverlayPlacement, WindowsOnOnePositionStack) {
    Placed placed;
    // At the right edge: each next window 8 points below the one before.
    const Vec2 first = place_overlay(placed, AREA, P::Right, {}, {300, 150});
    const Vec2 second = place_overlay(placed, AREA, P::Right, {}, {300, 100});
    const Vec2 third = place_overlay(placed, AREA, P::Right, {}, {200, 50});
    EXPECT_EQ(second.y, first.y + 150 + 8);
    EXPECT_EQ(third.y, second.y + 100 + 8);
    EXPECT_EQ(second.x, first.x);  // x is the window's own
    EXPECT_EQ(third.x, 1440 - 14 - 200);

    // The bottom row grows upwards.
    const Vec2 low = place_overlay(placed, AREA, P::BottomRight, {}, {300, 150});
    const Vec2 above = place_overlay(placed, AREA, P::BottomRight, {}, {300, 100});
    EXPECT_EQ(low.y, 875 - 14 - 150);
    EXPECT_EQ(above.y, low.y - 8 - 100);

    // A hand-placed window between them changes nothing for the next one.
    place_overlay(placed, AREA, P::Right, Pair{0, 0}, {100, 100});
    const Vec2 fourth = place_overlay(placed, AREA, P::Right, {}, {200, 50});
    EXPECT_EQ(fourth.y, third.y + 50 + 8);

    // One that would pass the area's edge is moved in, over part of the one before.
    const Vec2 past_bottom = place_overlay(placed, AREA, P::Right, {}, {200, 300});
    EXPECT_EQ(past_bottom.y, 875 - 300);
    const Vec2 past_top = place_overlay(placed, AREA, P::BottomRight, {}, {300, 600});
    EXPECT_EQ(past_top.y, 25);
}

TEST(OverlayPlacement, AWindowLargerThanItsRoomIsDrawnSmaller) {
    struct Case {
        const char* name;
        Vec2 size;
        Vec2 room;
        float factor;
    };
    const Case cases[] = {
        {"fits", {200, 100}, {1440, 850}, 1},
        {"too wide", {2880, 100}, {1440, 850}, 0.5f},
        {"too high", {200, 1700}, {1440, 850}, 0.5f},
        {"both, the height decides", {2880, 3400}, {1440, 850}, 0.25f},
        {"no room at all", {200, 100}, {0, 850}, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(fit_factor(c.size, c.room), c.factor) << c.name;
}

TEST(OverlayPlacement, DropFractions) {
    struct Case {
        const char* name;
        Vec2 size;
        Vec2 at;
        Pair want;
    };
    const Case cases[] = {
        {"middle of the free room", {440, 50}, {500, 25 + 400}, {0.5f, 0.5f}},
        {"top left corner", {440, 50}, {0, 25}, {0, 0}},
        {"dragged past the edges", {440, 50}, {-80, 2000}, {0, 1}},
        {"as wide as the area", {1440, 50}, {0, 425}, {0, 0.5f}},
        {"wider than the area", {1600, 50}, {-100, 425}, {0, 0.5f}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(drop_fractions(AREA, c.size, c.at), c.want) << c.name;
        // What a spot stores places the window where it was dropped (within the room).
        Placed placed;
        const Vec2 back = place_overlay(placed, AREA, P::TopRight, c.want, c.size);
        if (c.size.x < AREA.width() && c.at.x >= 0 && c.at.y <= 875 - c.size.y) {
            EXPECT_EQ(back, c.at) << c.name;
        }
    }
}

TEST(OverlayPlacement, ADropIsStoredInBothRecordsAndSaved) {
    test_support::TempHome home;
    settings::Settings saved;
    saved.tile_overlays = {settings::TileOverlay{}, settings::TileOverlay{}};
    saved.extension_overlays = {settings::ExtensionOverlay{.id = "gapping-session", .pos = P::Top}};
    saved.keep_arrangement();
    settings::Settings working = saved;
    working.gspro_addr = "10.0.0.9:921";  // an edit the settings page has not saved

    struct Case {
        const char* name;
        SpotOwner owner;
        Pair spot;
    };
    const Case cases[] = {
        {"status overlay", {OverlayWindow::status(), {}}, {0.25f, 0.75f}},
        {"second tile overlay", {OverlayWindow::tile(1), {}}, {1, 0}},
        {"extension overlay by its kind's id", {OverlayWindow::extension(3), "gapping-session"}, {0.5f, 0.5f}},
    };
    for (const auto& c : cases) {
        store_spot(working, saved, c.owner, c.spot);
        const auto file = settings::Settings::from_json(files::read_all(home.data() / "settings.json").value_or(""));
        ASSERT_TRUE(file) << c.name;
        for (const settings::Settings* s : std::array<const settings::Settings*, 3>{&working, &saved, &*file}) {
            const std::optional<Pair> got = c.owner.window.kind == OverlayWindow::Kind::Status  ? s->overlay_spot
                                            : c.owner.window.kind == OverlayWindow::Kind::Tile ? s->tile_overlays[1].spot
                                                                                                : s->extension_overlays[0].spot;
            EXPECT_EQ(got, c.spot) << c.name;
            // The current arrangement keeps it too.
            EXPECT_EQ(s->arrangements.at(0).overlay_spot, s->overlay_spot) << c.name;
            EXPECT_EQ(s->arrangements.at(0).tiles, s->tile_overlays) << c.name;
            EXPECT_EQ(s->arrangements.at(0).extension_overlays, s->extension_overlays) << c.name;
        }
        // The file holds the last-saved record: the unsaved edit stays unsaved.
        EXPECT_EQ(file->gspro_addr, "127.0.0.1:921") << c.name;
        EXPECT_EQ(working.gspro_addr, "10.0.0.9:921") << c.name;
    }
    EXPECT_FALSE(saved.tile_overlays[0].spot);

    // A drop for a kind that has no entry changes no entry.
    const auto before = saved.extension_overlays;
    store_spot(working, saved, {OverlayWindow::extension(0), "other"}, {0, 0});
    EXPECT_EQ(saved.extension_overlays, before);
}

TEST(OverlayPlacement, AFailedSaveIsLoggedAndKeepsTheSpot) {
    test_support::TempHome home;
    // The data folder is a file: nothing can be written below it.
    test_support::write_file(home.data(), "not a folder");
    settings::Settings saved, working;
    test_support::LogMark mark("failed save");
    store_spot(working, saved, {OverlayWindow::status(), {}}, {0.5f, 0.5f});
    EXPECT_EQ(saved.overlay_spot, (Pair{0.5f, 0.5f}));
    EXPECT_EQ(working.overlay_spot, (Pair{0.5f, 0.5f}));
    const auto lines = mark.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Could not save the settings: "), std::string::npos) << lines[0];
}

TEST(OverlayPlacement, PositionNames) {
    EXPECT_EQ(pos_label(P::Off), "No overlay");
    EXPECT_EQ(pos_label(P::BottomRight), "Bottom right");
    EXPECT_FALSE(anchor(P::Off));
    EXPECT_EQ(anchor(P::Bottom), (Vec2{0.5f, 1}));
    // The picker's centre cell is off; the others read like the screen.
    EXPECT_EQ(PICKER_CELLS[4], P::Off);
    EXPECT_EQ(PICKER_CELLS[2], P::TopRight);
    EXPECT_EQ(PICKER_CELLS[6], P::BottomLeft);
}

}  // namespace
}  // namespace kestrin::ui::overlay
