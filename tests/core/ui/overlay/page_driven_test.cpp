// The overlay page in the program's own frame loop under a virtual display, with a temporary HOME
// and pointer and keyboard input injected frame by frame: arrangements switched, renamed, saved
// as new and deleted, a status cell dragged to the end, a tile overlay added and removed — with
// settings.json read back after each — and pictures of the three kinds of tab in English and
// German.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <tuple>

#include <fmt/format.h>

#include "core/i18n/i18n.h"
#include "core/settings/settings.h"
#include "core/ui/overlay/page.h"
#include "core/ui/style/style.h"
#include "core/ui/ui.h"
#include "imgui.h"
#include "support/picture.h"
#include "support/frame_script.h"
#include "support/temp_home.h"
#include "support/xvfb.h"

namespace kestrin::ui::overlay {
namespace {

using P = settings::OverlayPos;
using I = settings::OverlayItem;
namespace host = kestrin::ui::host;

OverlayPage* page_of(ui::App& app) {
    for (auto& p : app.pages)
        if (auto* page = dynamic_cast<OverlayPage*>(p.get())) return page;
    return nullptr;
}

// Asks the running window for a screenshot in one frame and hands the picture to `take` in the
// frame that has it.
template <class Take>
void capture(test_support::FrameScript& script, host::Host*& running, Take take) {
    script.wait_for([&running](ui::App&) {
        running->main().screenshot();
        return true;
    });
    script.wait_for([&running, take](ui::App&) mutable {
        auto shots = running->main().take_screenshots();
        if (shots.empty()) return false;
        take(ui::unpremultiply(std::move(shots.front().image)));
        return true;
    });
}

settings::Settings two_arrangements() {
    settings::Settings s;
    s.ui_scale = 1.0f;
    s.window_size = settings::Pair{1200, 700};
    settings::Arrangement standard;
    standard.tiles.push_back(settings::TileOverlay{});
    settings::Arrangement evening;
    evening.name = "Evening";
    evening.overlay = P::BottomLeft;
    s.arrangements = {standard, evening};
    s.use_arrangement(0);
    return s;
}

// Runs the program's main window with the overlay page open until the script is done.
void run(const settings::Settings& loaded, test_support::FrameScript& script,
         const std::function<void(ui::App&, host::Host&)>& prepare = {}) {
    auto ran = host::run(ui::main_window_options(loaded), ui::style::setup_style(), [&](host::Host& h) {
        auto app = ui::create_app(h, LinkSender{}, loaded, {});
        app->current = ui::start_page(app->pages, "overlay");
        if (prepare) prepare(*app, h);
        ui::App* raw = app.get();
        h.input_script = [&script, raw](host::Window& w) { script.frame(w, *raw); };
        return app;
    });
    ASSERT_TRUE(ran) << ran.error();
    ASSERT_FALSE(script.timed_out) << "stuck at step " << script.at;
}

TEST(OverlayPageDriven, ArrangementsCellsAndTileOverlaysReachTheFile) {
    test_support::VirtualDisplay display;
    ASSERT_TRUE(display.running()) << "Xvfb could not be started";
    test_support::TempHome home{"kestrin-overlay-page"};
    i18n::set(i18n::Language("en"));
    const settings::Settings loaded = two_arrangements();
    ASSERT_TRUE(loaded.save());

    test_support::FrameScript script;
    std::vector<std::pair<std::string, settings::Settings>> seen;  // the file after each step
    // Waits until the file shows the step's outcome, and keeps what it holds then.
    const auto file_shows = [&](std::string step, std::function<bool(const settings::Settings&)> done) {
        script.wait_for([&seen, step, done](ui::App&) {
            settings::Settings s = settings::Settings::load();
            if (!done(s)) return false;
            seen.emplace_back(step, std::move(s));
            return true;
        });
    };
    const auto open_menu = [&] { script.click_node("button", "Arrangement"); };

    // Switch.
    open_menu();
    script.click_node("menu item", "Evening");
    file_shows("switch", [](const auto& s) { return s.arrangement == 1; });

    // Rename: typed into the field, written by the time the menu closes.
    open_menu();
    script.click_node("text field", "Name of the arrangement");
    script.type(" sun");
    script.click_node("button", "Reset");  // outside the menu (greyed: nothing changes)
    file_shows("rename", [](const auto& s) { return s.arrangements.size() == 2 && s.arrangements[1].name == "Evening sun"; });

    // Save as new.
    open_menu();
    script.click_node("menu item", "Save as a new arrangement");
    file_shows("save as new", [](const auto& s) { return s.arrangements.size() == 3; });

    // Delete, confirmed.
    open_menu();
    script.click_node("menu item", "Delete arrangement");
    script.click_node("button", "DELETE");
    file_shows("delete", [](const auto& s) { return s.arrangements.size() == 2; });

    // Club Speed dragged onto the boundary after the last column.
    script.wait_for([](ui::App& app) { return !page_of(app)->preview_cells.empty(); });
    const auto cell = [](ui::App& app, std::size_t c, int r) {
        for (const auto& p : page_of(app)->preview_cells)
            if (p.column == c && p.row == r) return p.rect;
        return Rect{};
    };
    const auto end_of_cells = [](ui::App& app) {
        const auto& cells = page_of(app)->preview_cells;
        float right = 0, top = 1e9f, bottom = 0;
        for (const auto& p : cells) {
            right = std::max(right, p.rect.max.x);
            top = std::min(top, p.rect.min.y);
            bottom = std::max(bottom, p.rect.max.y);
        }
        return ImVec2(right + 2, (top + bottom) / 2);
    };
    script.drag(
        [&](ui::App& app) {
            const Rect r = cell(app, 1, 1);
            return ImVec2((r.min.x + r.max.x) / 2, (r.min.y + r.max.y) / 2);
        },
        end_of_cells);
    file_shows("drag", [](const auto& s) { return s.overlay_style.layout.size() == 8; });

    // A tile overlay added with "+", then removed.
    std::optional<PageTab> tab_after_add, tab_after_remove;
    script.click_node("tab", "+");
    file_shows("add tile", [](const auto& s) { return s.tile_overlays.size() == 1; });
    script.wait_for([&](ui::App& app) {
        tab_after_add = page_of(app)->tab;
        return true;
    });
    script.click_node("button", "Remove tile");
    file_shows("remove tile", [](const auto& s) { return s.tile_overlays.empty(); });
    script.wait_for([&](ui::App& app) {
        tab_after_remove = page_of(app)->tab;
        return true;
    });

    run(loaded, script);
    ASSERT_EQ(seen.size(), 7u);
    const auto file = [&](std::size_t i) -> const settings::Settings& { return seen[i].second; };

    EXPECT_EQ(file(0).overlay, P::BottomLeft);  // Evening's overlays applied
    EXPECT_TRUE(file(0).tile_overlays.empty());
    EXPECT_EQ(file(0).arrangements, loaded.arrangements);

    EXPECT_EQ(file(1).arrangements[0].name, "Standard");
    EXPECT_EQ(file(1).arrangement, 1u);

    EXPECT_EQ(file(2).arrangement, 2u);
    EXPECT_EQ(file(2).arrangements[2].name, "Arrangement 3");
    EXPECT_EQ(file(2).arrangements[2].overlay, P::BottomLeft);  // a copy of "Evening sun"

    EXPECT_EQ(file(3).arrangement, 1u);  // the last was deleted: the one before it is current
    EXPECT_EQ(file(3).arrangements[1].name, "Evening sun");
    EXPECT_EQ(file(3).overlay, P::BottomLeft);

    const auto& layout = file(4).overlay_style.layout;
    EXPECT_EQ(layout[1], (Column{I::BallSpeed, std::nullopt}));
    EXPECT_EQ(layout.back(), (Column{I::ClubSpeed, std::nullopt}));
    EXPECT_EQ(file(4).arrangements[1].overlay_style.layout, layout);  // kept in the arrangement

    EXPECT_EQ(file(5).tile_overlays[0].tile.kind, "dispersion");
    EXPECT_EQ(file(5).arrangements[1].tiles, file(5).tile_overlays);
    EXPECT_EQ(tab_after_add, PageTab::tile(0));
    EXPECT_TRUE(file(6).arrangements[1].tiles.empty());
    EXPECT_EQ(tab_after_remove, PageTab::status());
}

// A kind of overlay of its own, drawn as a plain panel.
class Panel final : public extension::OverlayKind {
public:
    Panel() = default;
    Panel(std::string id, std::string name, std::string short_label)
        : id_(std::move(id)), name_(std::move(name)), short_(std::move(short_label)) {}
    std::string_view id() const override { return id_; }
    std::string_view name() const override { return name_; }
    std::string_view short_label() const override { return short_; }
    std::optional<Vec2> size() override { return Vec2{200, 90}; }
    void ui(const Rect& r) override {
        ImGui::GetWindowDrawList()->AddRectFilled(ImVec2(r.min.x, r.min.y), ImVec2(r.max.x, r.max.y),
                                                  kit::rgb(200, 40, 160), 6);
    }

private:
    std::string id_ = "panel", name_ = "Practice panel", short_ = "Panel";
};

TEST(OverlayPageDriven, ANameTypedLastIsWrittenWhenThePageIsLeft) {
    test_support::VirtualDisplay display;
    ASSERT_TRUE(display.running()) << "Xvfb could not be started";
    test_support::TempHome home{"kestrin-overlay-rename"};
    i18n::set(i18n::Language("en"));
    const settings::Settings loaded = two_arrangements();
    ASSERT_TRUE(loaded.save());

    // Time stands still: after the first keystroke's write the interval never passes, so only
    // leaving the page can write the rest of the name.
    static clock::ManualClock still;
    test_support::FrameScript script;
    script.patience = std::chrono::seconds(30);
    script.click_node("button", "Arrangement");
    script.click_node("text field", "Name of the arrangement");
    script.type(" sun");
    // Another page opens while the field still has the keyboard.
    script.wait_for([](ui::App& app) {
        app.current = ui::start_page(app.pages, "play");
        return true;
    });
    script.wait_for([](ui::App&) { return settings::Settings::load().arrangements.at(0).name == "Standard sun"; });
    run(loaded, script, [](ui::App& app, host::Host&) { app.clock = &still; });
}

TEST(OverlayPageDriven, PositionCellsAndTheAddButtonOfAnEmptyLayoutAreFoundByTheirNames) {
    test_support::VirtualDisplay display;
    ASSERT_TRUE(display.running()) << "Xvfb could not be started";
    test_support::TempHome home{"kestrin-overlay-controls"};
    i18n::set(i18n::Language("en"));
    settings::Settings loaded = two_arrangements();
    loaded.overlay_style.layout = {};
    loaded.keep_arrangement();
    ASSERT_TRUE(loaded.save());

    test_support::FrameScript script;
    script.patience = std::chrono::seconds(30);
    // The picker's cells, each named by its position.
    script.click_node("selectable item", "Bottom left");
    script.wait_for([](ui::App&) { return settings::Settings::load().overlay == P::BottomLeft; });
    script.click_node("selectable item", "No overlay");
    script.wait_for([](ui::App&) { return settings::Settings::load().overlay == P::Off; });
    script.click_node("selectable item", "Right");
    script.wait_for([](ui::App&) { return settings::Settings::load().overlay == P::Right; });
    // With no column the "+" sits at the panel's right edge.
    script.click_node("button", "Add an empty column at the end");
    script.wait_for([](ui::App&) { return settings::Settings::load().overlay_style.layout.size() == 1; });
    run(loaded, script);
}

TEST(OverlayPageDriven, PicturesOfTheThreeKindsOfTab) {
    test_support::VirtualDisplay display;
    ASSERT_TRUE(display.running()) << "Xvfb could not be started";
    test_support::TempHome home{"kestrin-overlay-shots"};
    // Kept beside the test binary to be looked at.
    const std::filesystem::path out = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(out);

    struct Case {
        const char* name;
        PageTab tab;
        test_support::Colour sample;  // a colour the tab shows
        int x0, x1;                   // where
    };
    const Case cases[] = {
        {"status", PageTab::status(), {61, 220, 106, 255}, 500, 1000},  // the preview's status bar: ready
        {"tile", PageTab::tile(0), {239, 91, 91, 255}, 0, 500},         // "Remove tile" on the card
        {"extension", PageTab::extension(0), {200, 40, 160, 255}, 500, 1000},  // the kind's own drawing
    };
    for (const char* language : {"en", "de"})
        for (const auto& c : cases) {
            SCOPED_TRACE(fmt::format("{} {}", c.name, language));
            settings::Settings loaded = two_arrangements();
            loaded.window_size = settings::Pair{1000, 470};
            loaded.language = i18n::Language(language);
            loaded.use_arrangement(0);
            settings::ExtensionOverlay panel{.id = "panel", .pos = P::Right};
            loaded.extension_overlays.push_back(panel);
            loaded.keep_arrangement();
            i18n::set(loaded.language);

            test_support::FrameScript script;
            // The sample shots' worker, not the frames, sets the pace of the wait for them.
            script.patience = std::chrono::seconds(60);
            host::Host* running = nullptr;
            host::Image image;
            script.frames_idle(20);
            // The tile preview shows the sample shots once they are made.
            script.wait_for([](ui::App& app) { return !page_of(app)->samples().get().empty(); });
            script.frames_idle(2);
            capture(script, running, [&image](host::Image shot) { image = std::move(shot); });
            run(loaded, script, [&](ui::App& app, host::Host& h) {
                running = &h;
                // Kinds registered in this process (by the program or another test) come first.
                PageTab tab = c.tab;
                if (tab.kind == PageTab::Kind::Extension) tab.index += app.overlay_kinds.size();
                app.overlay_kinds.push_back(std::make_shared<Panel>());
                page_of(app)->tab = tab;
            });
            const std::filesystem::path png = out / fmt::format("overlay-{}-{}.png", c.name, language);
            ASSERT_TRUE(ui::write_image(png, image));
            const test_support::Picture pic = test_support::load_picture(png);
            ASSERT_EQ(pic.width, 1000);
            ASSERT_EQ(pic.height, 470);
            EXPECT_GT(pic.count(c.sample, c.x0, 52, c.x1, 470), 20) << png;
            EXPECT_GT(pic.count({31, 58, 92, 255}, 0, 52, 1000, 470), 1000) << "the sky of the preview";
        }
    i18n::set(i18n::Language("en"));
}

// True when two reported items share any pixel.
bool overlap(const ui::kit::AccessNode& a, const ui::kit::AccessNode& b) {
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

// With more kinds of overlay than the compact tabs fit beside the arrangement button, the tabs that
// do not fit are offered in the menu of a "…" tab: one of them is chosen there, opens, and takes
// its place on the row. Nothing on the row overlaps, before or after. Pictures in both languages.
TEST(OverlayPageDriven, TabsThatDoNotFitAreChosenFromTheMoreMenu) {
    test_support::VirtualDisplay display;
    ASSERT_TRUE(display.running()) << "Xvfb could not be started";
    test_support::TempHome home{"kestrin-overlay-tabs"};
    const std::filesystem::path out = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(out);

    for (const char* language : {"en", "de"}) {
        SCOPED_TRACE(language);
        settings::Settings loaded = two_arrangements();
        loaded.window_size = settings::Pair{1000, 470};
        loaded.language = i18n::Language(language);
        loaded.use_arrangement(0);
        loaded.tile_overlays.resize(3);
        loaded.extension_overlays.push_back(settings::ExtensionOverlay{.id = "panel", .pos = P::Right});
        loaded.keep_arrangement();
        i18n::set(loaded.language);

        test_support::FrameScript script;
        host::Host* running = nullptr;
        std::size_t panel = 0;  // the panel's kind index, after those registered in this process
        std::vector<host::Image> images;
        std::vector<std::vector<ui::kit::AccessNode>> rows;  // the bar's items at each picture
        const auto picture = [&] {
            script.frames_idle(2);
            capture(script, running, [&](host::Image shot) {
                images.push_back(std::move(shot));
                std::vector<ui::kit::AccessNode> row;
                for (auto& n : ui::kit::access_nodes())
                    if (n.role == "tab" || n.label == i18n::tr("Arrangement")) row.push_back(std::move(n));
                rows.push_back(std::move(row));
            });
        };
        script.frames_idle(20);
        picture();
        script.click_node("tab", std::string(i18n::tr("More tabs")));
        picture();  // the menu open
        script.click_node("menu item", "PANEL");
        script.wait_for([&](ui::App& app) { return page_of(app)->tab == PageTab::extension(panel); });
        picture();
        run(loaded, script, [&](ui::App& app, host::Host& h) {
            running = &h;
            panel = app.overlay_kinds.size();
            app.overlay_kinds.push_back(std::make_shared<Panel>());
            for (const auto& [id, name, short_label] :
                 {std::tuple{"wind", "Wind gauge", "Wind"}, {"green", "Putting green", "Green"},
                  {"launch", "Launch window", "Launch"}, {"target", "Target line", "Target"},
                  {"tempo", "Tempo trainer", "Tempo"}})
                app.overlay_kinds.push_back(std::make_shared<Panel>(id, name, short_label));
            page_of(app)->tab = PageTab::tile(2);
        });
        for (std::size_t i = 0; i < images.size(); ++i) {
            const char* names[] = {"tile", "menu", "chosen"};
            const auto png = out / fmt::format("overlay-many-tabs-{}-{}.png", names[std::min<std::size_t>(i, 2)], language);
            ASSERT_TRUE(ui::write_image(png, images[i]));
        }
        for (const auto& row : rows) {
            ASSERT_FALSE(row.empty());
            for (std::size_t a = 0; a < row.size(); ++a)
                for (std::size_t b = a + 1; b < row.size(); ++b)
                    EXPECT_FALSE(overlap(row[a], row[b])) << row[a].label << " and " << row[b].label;
        }
        EXPECT_EQ(rows.size(), 3u);
        if (rows.size() < 3) continue;
        const auto on_row = [](const std::vector<ui::kit::AccessNode>& row, std::string_view label) {
            return std::ranges::any_of(row, [&](const auto& n) { return n.role == "tab" && n.label == label; });
        };
        EXPECT_FALSE(on_row(rows[0], "PANEL"));  // in the menu at first
        EXPECT_TRUE(on_row(rows[0], "3"));       // the selected tile overlay
        EXPECT_TRUE(on_row(rows[2], "PANEL"));   // chosen: on the row now
        const test_support::Picture pic = test_support::load_picture(out / fmt::format("overlay-many-tabs-chosen-{}.png", language));
        EXPECT_GT(pic.count({200, 40, 160, 255}, 500, 52, 1000, 470), 20) << "the panel in the preview";
    }
    i18n::set(i18n::Language("en"));
}

// An arrangement name far too long for the heading row: the button shows it cut with "…" and
// ends before the "…" tab, nothing of it is drawn between the two, and a click on the last thing
// drawn for the button (its far end) opens the arrangement menu. ASCII in English, a name with
// umlauts in German. Pictures of the row, the hover text and the open menu.
TEST(OverlayPageDriven, ALongArrangementNameIsCutAndTheButtonOpensToItsEnd) {
    test_support::VirtualDisplay display;
    ASSERT_TRUE(display.running()) << "Xvfb could not be started";
    test_support::TempHome home{"kestrin-overlay-long-name"};
    const std::filesystem::path out = std::filesystem::current_path() / "screenshots";
    std::filesystem::create_directories(out);
    const std::pair<const char*, const char*> names[] = {
        {"en", "Saturday morning range session with the new driver and the old irons"},
        {"de", "Übungsplatz am Samstagmorgen mit dem neuen Treiber und den älteren Eisen"}};

    for (const auto& [language, name] : names) {
        SCOPED_TRACE(language);
        settings::Settings loaded = two_arrangements();
        loaded.window_size = settings::Pair{1000, 470};
        loaded.language = i18n::Language(language);
        loaded.arrangements[0].name = name;
        loaded.use_arrangement(0);
        i18n::set(loaded.language);

        test_support::FrameScript script;
        host::Host* running = nullptr;
        std::vector<host::Image> images;
        std::vector<ui::kit::AccessNode> row;  // the bar's items before any input
        script.frames_idle(20);
        capture(script, running, [&](host::Image shot) {
            images.push_back(std::move(shot));
            for (auto& n : ui::kit::access_nodes())
                if (n.role == "tab" || n.label == i18n::tr("Arrangement")) row.push_back(std::move(n));
        });
        // The far end of the button: the rightmost pixel in the heading's own colour left of the
        // "…" tab (the row is checked below; a missing item leaves the pointer off the window).
        auto far_end = std::make_shared<ImVec2>(-1, -1);
        script.wait_for([&, far_end](ui::App&) {
            const auto button = std::ranges::find(row, i18n::tr("Arrangement"), &ui::kit::AccessNode::label);
            const auto more = std::ranges::find(row, i18n::tr("More tabs"), &ui::kit::AccessNode::label);
            if (button == row.end() || more == row.end() || images.empty()) return true;
            const host::Image& image = images.front();
            for (int y = static_cast<int>(button->min.y) + 4; y < static_cast<int>(button->max.y) - 4; ++y)
                for (int x = static_cast<int>(button->min.x); x < static_cast<int>(more->min.x); ++x) {
                    const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) +
                                           static_cast<std::size_t>(x);
                    const std::uint8_t* p = &image.rgba[at * 4];
                    if (p[0] == 159 && p[1] == 176 && p[2] == 208 && static_cast<float>(x) > far_end->x)
                        *far_end = ImVec2(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
                }
            return true;
        });
        script.move([far_end](ui::App&) { return *far_end; }, false);
        script.frames_idle(3);
        capture(script, running, [&](host::Image shot) { images.push_back(std::move(shot)); });
        script.click([far_end](ui::App&) { return *far_end; });
        script.wait_for([](ui::App&) {
            return std::ranges::any_of(ui::kit::access_nodes(), [](const auto& n) {
                return n.role == "text field" && n.label == i18n::tr("Name of the arrangement");
            });
        });
        script.frames_idle(2);
        capture(script, running, [&](host::Image shot) { images.push_back(std::move(shot)); });
        run(loaded, script, [&](ui::App&, host::Host& h) { running = &h; });

        const char* kinds[] = {"row", "hover", "menu"};
        for (std::size_t i = 0; i < images.size() && i < 3; ++i)
            ASSERT_TRUE(
                ui::write_image(out / fmt::format("overlay-long-name-{}-{}.png", kinds[i], language), images[i]));
        ASSERT_FALSE(row.empty());
        for (std::size_t a = 0; a < row.size(); ++a)
            for (std::size_t b = a + 1; b < row.size(); ++b)
                EXPECT_FALSE(overlap(row[a], row[b])) << row[a].label << " and " << row[b].label;
        const auto on_row = [&](std::string_view label) {
            return std::ranges::find(row, label, &ui::kit::AccessNode::label);
        };
        const auto button = on_row(i18n::tr("Arrangement"));
        const auto more = on_row(i18n::tr("More tabs"));
        ASSERT_NE(button, row.end());
        ASSERT_NE(more, row.end());
        EXPECT_NE(on_row(i18n::tr("STATUS")), row.end());  // the selected tab stays on the row
        EXPECT_NE(on_row("+"), row.end());

        // Nothing of the name between the button's end and the "…" tab: the card's own fill only.
        const test_support::Picture pic =
            test_support::load_picture(out / fmt::format("overlay-long-name-row-{}.png", language));
        const int gap_left = static_cast<int>(std::ceil(button->max.x)), gap_right = static_cast<int>(more->min.x);
        const int top = static_cast<int>(button->min.y), bottom = static_cast<int>(button->max.y);
        EXPECT_LT(gap_left, gap_right);
        EXPECT_EQ(pic.count({22, 33, 58, 255}, gap_left, top, gap_right, bottom),
                  (gap_right - gap_left) * (bottom - top));
    }
    i18n::set(i18n::Language("en"));
}

}  // namespace
}  // namespace kestrin::ui::overlay
