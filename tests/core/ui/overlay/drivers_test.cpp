// The overlay drivers over a desk that records what they declare: which windows a frame shows,
// with which titles, sizes, positions and pass-through, from the settings, the screen, GSPro's
// scene and a move by hand; and the overlay-kind registry they draw extension windows from.
#include <gtest/gtest.h>

#include <atomic>

#include "core/files/files.h"
#include "core/ui/ui.h"
#include "overlay_support.h"
#include "support/temp_home.h"

namespace kestrin::ui::overlay {
namespace {

using P = settings::OverlayPos;
using test::FakeDesk;
using W = OverlayWindow;

// A kind that shows a fixed size, or nothing.
class SizedKind final : public extension::OverlayKind {
public:
    SizedKind(std::string id, std::optional<Vec2> size) : id_(std::move(id)), size_(size) {}
    std::string_view id() const override { return id_; }
    std::string_view name() const override { return id_; }
    std::string_view short_label() const override { return id_; }
    std::optional<Vec2> size() override { return size_; }
    void ui(const Rect&) override {}

private:
    std::string id_;
    std::optional<Vec2> size_;
};

settings::TileOverlay tile_at(P pos, float width = 360) {
    settings::TileOverlay t;
    t.pos = pos;
    t.width = width;
    return t;
}

// An application object with the given overlay settings in both records.
struct Frame : ::testing::Test {
    App app;
    FakeDesk desk;

    void SetUp() override {
        app.settings.overlay = P::TopRight;
        app.settings.overlay_style.layout = {};  // 38 × 72 points of content
        app.saved = app.settings;
    }
    // One frame of the three drivers.
    void run() {
        desk.declared.clear();
        show_status_overlay(app, desk);
        show_tile_overlays(app, desk);
        show_extension_overlays(app, desk);
    }
    const Declared& window(const std::string& viewport) {
        const Declared* d = desk.find(viewport);
        if (!d) throw std::runtime_error("not declared: " + viewport);
        return *d;
    }
};

TEST_F(Frame, WhichWindowsAFrameShows) {
    struct Case {
        const char* name;
        std::function<void(App&, FakeDesk&)> setup;
        std::vector<std::string> titles;
    };
    const auto kinds = [](App& app) {
        app.overlay_kinds = {std::make_shared<SizedKind>("first", Vec2{100, 40}),
                             std::make_shared<SizedKind>("gapping-session", Vec2{200, 80})};
    };
    const Case cases[] = {
        {"status only", [](App&, FakeDesk&) {}, {"Kestrin Overlay"}},
        {"tile overlays numbered from 1",
         [](App& a, FakeDesk&) { a.settings.tile_overlays = {tile_at(P::Left), tile_at(P::Off), tile_at(P::Right)}; },
         {"Kestrin Overlay", "Kestrin Tile Overlay 1", "Kestrin Tile Overlay 3"}},
        {"status off, a tile on",
         [](App& a, FakeDesk&) {
             a.settings.overlay = P::Off;
             a.settings.tile_overlays = {tile_at(P::Left)};
         },
         {"Kestrin Tile Overlay 1"}},
        {"GSPro in its menu: the status overlay stays",
         [](App& a, FakeDesk& d) {
             a.settings.tile_overlays = {tile_at(P::Left)};
             d.where = gspro_log::Scene::Menu;
         },
         {"Kestrin Overlay"}},
        {"in the menu while a tile overlay is moved, all stay",
         [&](App& a, FakeDesk& d) {
             kinds(a);
             a.settings.tile_overlays = {tile_at(P::Left), tile_at(P::Right)};
             a.settings.extension_overlays = {{.id = "first", .pos = P::Top}};
             a.moving = Moving::of(W::tile(1));
             d.where = gspro_log::Scene::Menu;
         },
         {"Kestrin Overlay", "Kestrin Tile Overlay 1", "Kestrin Tile Overlay 2", "Kestrin Connect Overlay first"}},
        {"in the menu while the status overlay is moved, the others step aside",
         [](App& a, FakeDesk& d) {
             a.settings.tile_overlays = {tile_at(P::Left)};
             a.moving = Moving::of(W::status());
             d.where = gspro_log::Scene::Menu;
         },
         {"Kestrin Overlay"}},
        {"on the range", [](App& a, FakeDesk& d) {
             a.settings.tile_overlays = {tile_at(P::Left)};
             d.where = gspro_log::Scene::Range;
         },
         {"Kestrin Overlay", "Kestrin Tile Overlay 1"}},
        {"no monitor reported yet: nothing",
         [](App& a, FakeDesk& d) {
             a.settings.tile_overlays = {tile_at(P::Left)};
             d.monitor.reset();
         },
         {}},
        {"only the second kind has an entry",
         [&](App& a, FakeDesk&) {
             kinds(a);
             a.settings.extension_overlays = {{.id = "gapping-session", .pos = P::Bottom}};
         },
         {"Kestrin Overlay", "Kestrin Connect Overlay gapping-session"}},
        {"an entry that is off, and one of a kind not registered",
         [&](App& a, FakeDesk&) {
             kinds(a);
             a.settings.extension_overlays = {{.id = "first", .pos = P::Off}, {.id = "missing", .pos = P::Top}};
         },
         {"Kestrin Overlay"}},
        {"the first entry of a kind counts",
         [&](App& a, FakeDesk&) {
             kinds(a);
             a.settings.extension_overlays = {{.id = "first", .pos = P::Off}, {.id = "first", .pos = P::Top}};
         },
         {"Kestrin Overlay"}},
        {"a kind with nothing to show",
         [](App& a, FakeDesk&) {
             a.overlay_kinds = {std::make_shared<SizedKind>("quiet", std::nullopt)};
             a.settings.extension_overlays = {{.id = "quiet", .pos = P::Top}};
         },
         {"Kestrin Overlay"}},
    };
    for (const auto& c : cases) {
        App a;
        a.settings.overlay_style.layout = {};
        FakeDesk d;
        c.setup(a, d);
        const auto settings_before = a.settings;
        show_status_overlay(a, d);
        show_tile_overlays(a, d);
        show_extension_overlays(a, d);
        EXPECT_EQ(d.titles(), c.titles) << c.name;
        EXPECT_EQ(a.settings, settings_before) << c.name;  // showing windows changes no setting
    }
    // Viewport ids follow the window, not its title.
    EXPECT_EQ(viewport_id(W::status()), "overlay");
    EXPECT_EQ(viewport_id(W::tile(2)), "tile-overlay-2");
    EXPECT_EQ(viewport_id(W::extension(0)), "extension-overlay-0");
}

TEST_F(Frame, SizesAndPlaces) {
    app.settings.tile_overlays = {tile_at(P::TopRight, 360), tile_at(P::Bottom, 301)};
    app.overlay_kinds = {std::make_shared<SizedKind>("k", Vec2{100, 40})};
    app.settings.extension_overlays = {{.id = "k", .pos = P::TopRight}};
    run();
    // A status overlay without cells is 38 + 4 points wide; 72 + 4 high.
    const Declared& status = window("overlay");
    EXPECT_EQ(status.size, (Vec2{42, 76}));
    EXPECT_EQ(status.pos, (Vec2{1440 - 14 - 42, 25 + 14}));
    // A tile overlay 360 points wide: 364 × 274; 301 wide: 226 high (225.75 rounded).
    const Declared& first = window("tile-overlay-0");
    EXPECT_EQ(first.size, (Vec2{364, 274}));
    EXPECT_EQ(first.content_size, (Vec2{360, 270}));
    EXPECT_EQ(window("tile-overlay-1").size, (Vec2{305, 230}));
    // On the status overlay's position, the tile stacks 8 points below it, the kind below that.
    EXPECT_EQ(first.pos, (Vec2{1440 - 14 - 364, 25 + 14 + 76 + 8}));
    EXPECT_EQ(window("extension-overlay-0").pos, (Vec2{1440 - 14 - 104, first.pos.y + 274 + 8}));
    EXPECT_EQ(app.placed.at(P::TopRight), Rect::at(window("extension-overlay-0").pos, {104, 44}));
    EXPECT_EQ(app.status_rect, Rect::at(status.pos, status.size));
    EXPECT_EQ(status.zoom, 1);
    EXPECT_EQ(first.zoom, 1);

    // The status overlay at its scale; a hand-placed one claims no position.
    app.settings.overlay_style.scale = 2;
    app.settings.overlay_spot = settings::Pair{0, 1};
    run();
    EXPECT_EQ(window("overlay").size, (Vec2{84, 152}));
    EXPECT_EQ(window("overlay").pos, (Vec2{0, 875 - 152}));
    EXPECT_EQ(window("overlay").zoom, 2);
    EXPECT_EQ(window("tile-overlay-0").pos.y, 25 + 14);

    // The window grows to what its content measured last.
    app.status_size = {50, 80};
    run();
    EXPECT_EQ(window("overlay").size, (Vec2{108, 168}));
    EXPECT_EQ(window("overlay").content_size, (Vec2{50, 80}));

    // The declared rect stays the first one; the position follows the settings.
    EXPECT_EQ(window("overlay").declared_pos, (Vec2{1440 - 14 - 42, 25 + 14}));
    EXPECT_EQ(window("overlay").declared_size, (Vec2{42, 76}));
}

TEST_F(Frame, WithoutAScreenTheMonitorFromTheOrigin) {
    desk.room.reset();
    desk.monitor = Vec2{1000, 500};
    desk.zoom_factor = 2;  // the monitor is reported in the main window's points
    run();
    EXPECT_EQ(window("overlay").pos, (Vec2{2000 - 14 - 42, 14}));
    EXPECT_EQ(app.monitor_size, (Vec2{1000, 500}));
    // A monitor once reported is kept when a frame reports none.
    desk.monitor.reset();
    run();
    EXPECT_TRUE(desk.find("overlay"));
}

TEST_F(Frame, PassThroughIsSentOnlyOnChange) {
    app.settings.tile_overlays = {tile_at(P::Left)};
    run();
    EXPECT_EQ(desk.commands, (std::vector<std::pair<std::string, bool>>{{"overlay", true}, {"tile-overlay-0", true}}));
    run();
    run();
    EXPECT_EQ(desk.commands.size(), 2u);
    EXPECT_TRUE(window("overlay").passthrough);

    // Being moved, a window takes the mouse; it is pinned above GSPro with the others.
    app.moving = Moving::of(W::tile(0));
    run();
    EXPECT_EQ(desk.commands.back(), (std::pair<std::string, bool>{"tile-overlay-0", false}));
    EXPECT_FALSE(window("tile-overlay-0").passthrough);
    EXPECT_TRUE(window("tile-overlay-0").moved);
    EXPECT_TRUE(window("tile-overlay-0").keep);
    EXPECT_TRUE(window("overlay").passthrough);
    EXPECT_FALSE(window("overlay").keep);  // the status window keeps only for its own move

    // Hidden and shown again, a window gets its command anew; GSPro's menu keeps the entry.
    app.moving.reset();
    app.settings.overlay = P::Off;
    run();
    app.settings.overlay = P::Top;
    desk.commands.clear();
    desk.where = gspro_log::Scene::Menu;
    run();
    desk.where = gspro_log::Scene::Course;
    run();
    EXPECT_EQ(desk.commands, (std::vector<std::pair<std::string, bool>>{{"overlay", true}}));
}

TEST_F(Frame, MovesEndWhenTheirWindowGoes) {
    struct Case {
        const char* name;
        W moved;
        std::function<void(App&)> change;
        bool ends;
    };
    const Case cases[] = {
        {"status turned off", W::status(), [](App& a) { a.settings.overlay = P::Off; }, true},
        {"another window turned off", W::tile(0), [](App& a) { a.settings.overlay = P::Off; }, false},
        {"tile turned off", W::tile(0), [](App& a) { a.settings.tile_overlays[0].pos = P::Off; }, true},
        {"tile removed", W::tile(0), [](App& a) { a.settings.tile_overlays.clear(); }, true},
        {"kind's entry removed", W::extension(0), [](App& a) { a.settings.extension_overlays.clear(); }, true},
        {"kind past the end", W::extension(1), [](App&) {}, true},
        {"kind shows nothing",
         W::extension(0),
         [](App& a) { a.overlay_kinds = {std::make_shared<SizedKind>("k", std::nullopt)}; },
         true},
        {"nothing changed", W::extension(0), [](App&) {}, false},
    };
    for (const auto& c : cases) {
        app.settings.overlay = P::TopRight;
        app.settings.tile_overlays = {tile_at(P::Left)};
        app.overlay_kinds = {std::make_shared<SizedKind>("k", Vec2{10, 10})};
        app.settings.extension_overlays = {{.id = "k", .pos = P::Top}};
        app.moving = Moving::of(c.moved);
        c.change(app);
        run();
        EXPECT_EQ(!app.moving, c.ends) << c.name;
    }
}

TEST_F(Frame, AWindowDraggedByHand) {
    test_support::TempHome home;
    app.settings.tile_overlays = {tile_at(P::Left, 400)};
    app.saved = app.settings;
    app.moving = Moving::of(W::tile(0));
    run();
    const Vec2 anchored = window("tile-overlay-0").pos;

    // While dragged, the window stands where the drag put it.
    app.moving->at = Vec2{500, 300};
    run();
    EXPECT_EQ(window("tile-overlay-0").pos, (Vec2{500, 300}));
    EXPECT_EQ(window("tile-overlay-0").declared_pos, anchored);

    // Its content reports the drop: the next frame stores the spot in both records and the file.
    app.dropped = std::pair{W::tile(0), Vec2{520, 425}};
    run();
    EXPECT_FALSE(app.moving);
    EXPECT_FALSE(app.dropped);
    const settings::Pair spot{520.0f / (1440 - 404), 400.0f / (850 - 304)};
    ASSERT_TRUE(app.settings.tile_overlays[0].spot);
    EXPECT_FLOAT_EQ((*app.settings.tile_overlays[0].spot)[0], spot[0]);
    EXPECT_FLOAT_EQ((*app.settings.tile_overlays[0].spot)[1], spot[1]);
    EXPECT_EQ(app.saved.tile_overlays[0].spot, app.settings.tile_overlays[0].spot);
    const auto file = settings::Settings::from_json(files::read_all(home.data() / "settings.json").value_or(""));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->tile_overlays.at(0).spot, app.settings.tile_overlays[0].spot);
    // Placed by hand, it stands at its spot and passes the mouse through again.
    run();
    EXPECT_NEAR(window("tile-overlay-0").pos.x, 520, 1e-3);
    EXPECT_NEAR(window("tile-overlay-0").pos.y, 425, 1e-3);
    EXPECT_TRUE(window("tile-overlay-0").passthrough);

    // A drop of the status overlay is stored right after its window.
    app.moving = Moving::of(W::status());
    app.dropped = std::pair{W::status(), Vec2{0, 25}};
    run();
    EXPECT_EQ(app.settings.overlay_spot, (settings::Pair{0, 0}));
    EXPECT_EQ(app.saved.overlay_spot, (settings::Pair{0, 0}));
}

TEST_F(Frame, ADropCountsOnlyWhileItsWindowIsBeingMoved) {
    test_support::TempHome home;
    // A drop reported by a window's content, then the frames that follow: the drop never ends
    // another window's move nor stores a spot once its own move is over.
    struct Case {
        const char* name;
        std::optional<W> moving_then;            // `moving` when the drop is taken
        std::function<void(App&)> between;       // a frame in between changes this (none: no frame)
        std::optional<W> moving_later;           // `moving` in the frame after
    };
    const Case cases[] = {
        {"another window's move began", W::status(), {}, W::status()},
        {"its move was ended", std::nullopt, {}, W::tile(0)},
        {"its window was not declared the next frame",
         W::tile(0),
         [](App& a) { a.settings.tile_overlays[0].pos = P::Off; },
         W::status()},
    };
    for (const auto& c : cases) {
        app.settings.tile_overlays = {tile_at(P::Left)};
        app.saved = app.settings;
        app.moving = c.moving_then ? std::optional(Moving::of(*c.moving_then)) : std::nullopt;
        app.dropped = std::pair{W::tile(0), Vec2{520, 425}};
        if (c.between) {
            c.between(app);
            run();
            app.settings.tile_overlays[0].pos = P::Left;
        }
        run();
        app.moving = c.moving_later ? std::optional(Moving::of(*c.moving_later)) : std::nullopt;
        run();
        EXPECT_FALSE(app.dropped) << c.name;
        ASSERT_TRUE(app.moving) << c.name;
        EXPECT_EQ(app.moving->window, *c.moving_later) << c.name;
        EXPECT_FALSE(app.settings.tile_overlays[0].spot) << c.name;
        EXPECT_FALSE(app.saved.tile_overlays[0].spot) << c.name;
        EXPECT_FALSE(app.settings.overlay_spot) << c.name;
    }
}

TEST_F(Frame, ValuesOutOfRangeAreClampedWhereTheWindowsUseThem) {
    // Hand-edited settings and an overlay kind's size: the windows get what they can take.
    struct Case {
        const char* name;
        float scale;
        float width;
        Vec2 kind_size;
        float zoom;        // the status window's
        Vec2 tile_content;
        Vec2 kind_content;
    };
    const Case cases[] = {
        {"scale 0", 0, 360, {100, 40}, 0.5f, {360, 270}, {100, 40}},
        {"scale below zero", -2, 360, {100, 40}, 0.5f, {360, 270}, {100, 40}},
        {"scale the fonts cannot be baked at", 14, 360, {100, 40}, 3, {360, 270}, {100, 40}},
        {"scale 1e30", 1e30f, 360, {100, 40}, 3, {360, 270}, {100, 40}},
        {"width below zero", 1, -100, {100, 40}, 1, {120, 90}, {100, 40}},
        {"width 20000", 1, 20000, {100, 40}, 1, {1600, 1200}, {100, 40}},
        {"width 1e38", 1, 1e38f, {100, 40}, 1, {1600, 1200}, {100, 40}},
        {"kind of no size", 1, 360, {0, -5}, 1, {360, 270}, {1, 1}},
        {"kind too large", 1, 360, {1e9f, 3000}, 1, {360, 270}, {MAX_OVERLAY_SIDE, MAX_OVERLAY_SIDE}},
    };
    for (const auto& c : cases) {
        App a;
        FakeDesk d;
        d.room = Rect{{0, 0}, {4000, 3000}};  // a screen that takes the largest of them
        a.settings.overlay_style.layout = {};
        a.settings.overlay_style.scale = c.scale;
        a.settings.tile_overlays = {tile_at(P::Left, c.width)};
        a.overlay_kinds = {std::make_shared<SizedKind>("k", c.kind_size)};
        a.settings.extension_overlays = {{.id = "k", .pos = P::Top}};
        show_status_overlay(a, d);
        show_tile_overlays(a, d);
        show_extension_overlays(a, d);
        const Declared* status = d.find("overlay");
        const Declared* tile = d.find("tile-overlay-0");
        const Declared* kind = d.find("extension-overlay-0");
        ASSERT_TRUE(status && tile && kind) << c.name;
        EXPECT_EQ(status->zoom, c.zoom) << c.name;
        EXPECT_EQ(status->size, (Vec2{42 * c.zoom, 76 * c.zoom})) << c.name;
        EXPECT_EQ(tile->content_size, c.tile_content) << c.name;
        EXPECT_EQ(tile->size, (c.tile_content + Vec2{4, 4})) << c.name;
        EXPECT_EQ(kind->content_size, c.kind_content) << c.name;
    }
}

// What the settings allow may not fit the screen (a status overlay at 300 % is wider than a
// full-HD screen, a tile overlay 1600 wide higher than it), and tile overlays stacked on one
// position run past its edge: every window is drawn smaller, its aspect kept, or moved in.
TEST_F(Frame, EveryOverlayStaysInsideItsScreen) {
    struct Case {
        const char* name;
        float scale;
        std::vector<settings::TileOverlay> tiles;
        bool status_smaller;
        bool tile_smaller;
    };
    settings::TileOverlay wide_by_hand = tile_at(P::Right, 1600);
    wide_by_hand.spot = settings::Pair{1, 1};
    const Case cases[] = {
        {"status overlay at 300 %", 3, {}, true, false},
        {"tile overlay 1600 wide", 1, {tile_at(P::Left, 1600)}, false, true},
        {"hand-placed tile overlay 1600 wide", 1, {wide_by_hand}, false, true},
        {"three tile overlays added on the left", 1, {settings::TileOverlay{}, settings::TileOverlay{}, settings::TileOverlay{}},
         false, false},
    };
    const Rect screen{{0, 0}, {1920, 1080}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desk.room = screen;
        app.settings.overlay_style = settings::OverlayStyle{};  // the seven columns of cells
        app.settings.overlay_style.scale = c.scale;
        app.settings.tile_overlays = c.tiles;
        run();
        ASSERT_EQ(desk.declared.size(), 1 + c.tiles.size());
        for (const Declared& d : desk.declared) {
            SCOPED_TRACE(d.title);
            EXPECT_GE(d.pos.x, screen.min.x);
            EXPECT_GE(d.pos.y, screen.min.y);
            EXPECT_LE(d.pos.x + d.size.x, screen.max.x + 0.01f);
            EXPECT_LE(d.pos.y + d.size.y, screen.max.y + 0.01f);
        }
        const Declared& status = window("overlay");
        if (c.status_smaller) {
            EXPECT_LT(status.zoom, c.scale);
            EXPECT_NEAR(status.size.x, 1920, 0.01f);  // as large as the screen lets it be
        } else {
            EXPECT_EQ(status.zoom, c.scale);
        }
        for (std::size_t i = 0; i < c.tiles.size(); ++i) {
            const Declared& tile = window(viewport_id(W::tile(i)));
            const Vec2 wanted = tile_content_size(c.tiles[i].width);
            if (c.tile_smaller) {
                EXPECT_LT(tile.content_size.x, wanted.x);
                EXPECT_NEAR(tile.content_size.y / tile.content_size.x, wanted.y / wanted.x, 0.001f);
                EXPECT_NEAR(tile.size.y, 1080, 0.01f);
            } else {
                EXPECT_EQ(tile.content_size, wanted);
            }
        }
    }
}

TEST(OverlayKinds, FirstOfAnIdWinsInRegistrationOrder) {
    // The registry lives for the process: the ids are this test's own.
    static std::atomic<int> run{0};
    const std::string prefix = "registry-test-" + std::to_string(run++) + "-";
    const auto a = std::make_shared<SizedKind>(prefix + "a", Vec2{1, 1});
    const auto b = std::make_shared<SizedKind>(prefix + "b", Vec2{1, 1});
    const auto a_again = std::make_shared<SizedKind>(prefix + "a", Vec2{2, 2});
    extension::register_overlay_kind(a);
    extension::register_overlay_kind(b);
    extension::register_overlay_kind(a_again);
    extension::register_overlay_kind(nullptr);
    std::vector<extension::KindRef> mine;
    for (const auto& k : extension::overlay_kinds())
        if (k && k->id().starts_with(prefix)) mine.push_back(k);
    ASSERT_EQ(mine.size(), 2u);
    EXPECT_EQ(mine[0], a);
    EXPECT_EQ(mine[1], b);
}

}  // namespace
}  // namespace kestrin::ui::overlay
