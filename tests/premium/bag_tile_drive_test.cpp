// The bag tile driven through the program's own frame loop on a virtual display, over the demo
// range's shots in a temporary HOME: CONFIRM of the proposed bag writes bag.json, and EXPORT with the
// save dialog's test double writes a PNG card and shows where it went; EDIT of the empty bag opens an
// editor sized to what it holds, in English and in German with the program's German texts; a screenshot
// due at once shows what the workers make, also while the hub is still loading the saved history.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>

#include <fmt/format.h>

#include "core/engine/engine.h"
#include "core/history/history.h"
#include "core/i18n/i18n.h"
#include "core/json/json.h"
#include "core/settings/settings.h"
#include "core/state/state.h"
#include "core/ui/explorer/explorer.h"
#include "core/ui/kit/kit.h"
#include "core/ui/ui.h"
#include "imgui.h"
#include "imgui_internal.h"
#include "premium/bag/tile/tile.h"
#include "premium/bag/tile/views.h"
#include "premium/build.h"
#include "premium/files/files.h"
#include "premium/text/german.h"
#include "drive_support.h"
#include "support/absurd.h"
#include "support/frame_script.h"
#include "support/picture.h"
#include "support/temp_home.h"
#include "support/xvfb.h"

using namespace kestrin;
using namespace std::chrono;
namespace kit = kestrin::ui::kit;
namespace tile = premium::bag::tile;
namespace views = premium::bag::tile::views;
namespace fs = std::filesystem;

namespace {

float text_w(std::string_view text) {
    return kit::font(kit::Face::body, 13)->CalcTextSizeA(13, FLT_MAX, 0, text.data(), text.data() + text.size()).x;
}

tile::BagTileState& state_of(ui::App& app) {
    // Read between frames only, when no tile holds its state.
    return *app.explorer.tile_states.of_tile<tile::BagTileState>(ui::explorer::TileKey{0, 0});
}

// The tile's rectangle in the picture at `png` (a window 1400 wide) holds more than `at_least`
// pixels of `colour`.
void expect_in_tile(const fs::path& png, const std::pair<ImVec2, ImVec2>& rect, test_support::Colour colour,
                    int at_least) {
    const test_support::Picture pic = test_support::load_picture(png);
    ASSERT_EQ(pic.width, 1400) << png;
    EXPECT_GT(pic.count(colour, static_cast<int>(rect.first.x), static_cast<int>(rect.first.y),
                        static_cast<int>(rect.second.x), static_cast<int>(rect.second.y)),
              at_least)
        << png;
}

// Each club of the tile in a colour of its own, by its place among the clubs the tile shows: the
// second to the fourth club's dots and outlines are in the tile of the picture at `png`. The
// page's scope (This session, no shot in it) lists no club to colour them by.
void expect_club_colours(const fs::path& png, const std::pair<ImVec2, ImVec2>& rect) {
    ASSERT_TRUE(state::session_shots().first.empty()) << "the session holds shots: the scope lists clubs";
    for (size_t i = 1; i <= 3; ++i) {
        const ImU32 c = ui::explorer::club_colour_at(i);
        expect_in_tile(png, rect,
                       {static_cast<int>(c >> IM_COL32_R_SHIFT & 0xFF), static_cast<int>(c >> IM_COL32_G_SHIFT & 0xFF),
                        static_cast<int>(c >> IM_COL32_B_SHIFT & 0xFF), 255},
                       20);
    }
}

// A step that keeps the main window's capture asked for in an earlier frame, once it is there.
void take_picture(test_support::FrameScript& script, ui::host::Host*& running, ui::host::Image& image) {
    script.wait_for([&running, &image](ui::App&) {
        auto shots = running->main().take_screenshots();
        if (shots.empty()) return false;
        image = ui::unpremultiply(std::move(shots.front().image));
        return true;
    });
}

// A virtual display, a temporary HOME and the bag tile over the demo range's shots, built as the
// program builds it (German texts registered too); its workers run in a group of the test's own,
// stopped at the end as the program's end stops them.
class BagTileDrive : public test_support::PremiumDrive {
protected:
    BagTileDrive() : PremiumDrive("kestrin-bag-drive") {}

    void build(tile::BagTile::Options options = {}) {
        premium::hub::HubState state(false, 6s);
        state.load(engine::demo_range());
        build_over(std::move(state), std::move(options));
    }
    void build_over(premium::hub::HubState state, tile::BagTile::Options options = {}) {
        hub.emplace(std::move(state));
        options.group = &workers;
        bag_tile = premium::build_bag_tile(*hub, premium::session::runner::Sessions(), std::move(options));
    }

    // bag.json holding the demo range's clubs, read by the bag worker as it starts.
    void write_demo_bag() const {
        std::string clubs;
        for (const auto& club : engine::DEMO_CLUBS)
            clubs += fmt::format(R"({}{{"code": "{}"}})", clubs.empty() ? "" : ", ", club.club);
        fs::create_directories(bag_file().parent_path());
        test_support::write_file(bag_file(), fmt::format(R"({{"clubs": [{}]}})", clubs));
    }
    fs::path bag_file() const { return home.data() / "premium" / "bag.json"; }

    // One page with one 3 × 2 bag tile over all shots, at scale 1, saved as the window reads it.
    static settings::Settings one_bag_page(i18n::Language language) {
        return test_support::one_bag_page(language, 1.0f, settings::Pair{1400, 658});
    }

    // The bag worker and the proposal have arrived.
    bool proposal_ready() const {
        std::lock_guard lock(bag_tile->shared()->mutex);
        return bag_tile->shared()->state.loaded && bag_tile->shared()->state.proposal.has_value();
    }

    std::optional<premium::hub::Hub> hub;
    std::shared_ptr<const tile::BagTile> bag_tile;
};

}  // namespace

TEST_F(BagTileDrive, ConfirmWritesTheBagAndExportSavesACard) {
    i18n::set(i18n::Language("en"));
    fs::create_directories(home.path() / "cards");

    // A fixed day for the card's name.
    auto saver = std::make_shared<ui::platform::RecordingSaver>();
    saver->answer = std::optional<fs::path>(home.path() / "cards" / "card.png");
    tile::BagTile::Options options;
    options.saver = saver;
    options.now = [] { return system_clock::to_time_t(sys_days(year(2026) / 10 / 22) + 12h); };
    build(std::move(options));
    const settings::Settings loaded = one_bag_page(i18n::Language("en"));

    // The bag and card workers, not the frames, set the pace of the steps.
    test_support::FrameScript script;
    script.patience = 60s;
    const auto rect = [](ui::App& app) { return app.explorer.tile_rects.at(0); };
    bool proposal_shown = false;
    script.wait_for([&](ui::App& app) {
        if (app.explorer.tile_rects.size() != 1) return false;
        return proposal_shown = proposal_ready();
    });
    // CONFIRM sits right of the hint in the body's first row (body at 8, 32 inside the tile).
    script.click([&](ui::App& app) {
        const auto r = rect(app);
        return ImVec2(r.first.x + 8 + text_w("Proposed from your shots:") + 10 + 60, r.first.y + 32 + 13);
    });
    std::optional<premium::bag::Bag> written;
    script.wait_for([&](ui::App&) {
        auto read = premium::files::load_json<premium::bag::Bag>(premium::bag::MODULE);
        if (read && !read->clubs.empty()) written = *read;
        return written.has_value();
    });
    // EXPORT opens once the gapping is there: left of the period chooser ("All") and EDIT.
    script.wait_for([&](ui::App& app) { return state_of(app).gapped != nullptr; });
    script.click([&](ui::App& app) {
        const auto r = rect(app);
        const ImGuiStyle& style = ImGui::GetStyle();
        const float frame_h = 13 + style.FramePadding.y * 2;
        const float combo_w = text_w("All") + style.FramePadding.x * 2 + frame_h;
        const float export_right = r.second.x - 8 - text_w("EDIT") - 6 - combo_w - 6;
        return ImVec2(export_right - text_w("EXPORT") / 2, r.first.y + 14);
    });
    // The menu opens at the pointer; its first entry is "Image (PNG)".
    script.wait_for([](ui::App&) {
        const ImGuiContext& g = *ImGui::GetCurrentContext();
        return !g.OpenPopupStack.empty() && g.OpenPopupStack.back().Window && g.OpenPopupStack.back().Window->Active;
    });
    script.click([&](ui::App&) {
        const ImGuiContext& g = *ImGui::GetCurrentContext();
        const ImGuiWindow* menu = g.OpenPopupStack.empty() ? nullptr : g.OpenPopupStack.back().Window;
        if (!menu) return ImVec2(-1, -1);
        return ImVec2(menu->Pos.x + g.Style.WindowPadding.x + 10, menu->Pos.y + g.Style.WindowPadding.y + 7);
    });
    std::optional<std::string> message;
    script.wait_for([&](ui::App& app) {
        const auto& slot = state_of(app).export_slot;
        if (slot) message = slot->take_copy();
        return message.has_value();
    });

    ASSERT_NO_FATAL_FAILURE(test_support::run_main_window(loaded, "shots", script));
    EXPECT_TRUE(proposal_shown);

    // The bag is exactly the proposal: every club of the range by club rank, no descriptions.
    premium::hub::Shots hub_shots = hub->snapshot()->shots;
    EXPECT_EQ(written, (premium::bag::Bag{premium::bag::propose(hub_shots)}));
    EXPECT_EQ(written->clubs.size(), 14u);

    ASSERT_EQ(saver->asked.size(), 1u);
    EXPECT_EQ(saver->asked[0], (std::pair<std::string, std::string>{"Save the Gapping card", "gapping-card-2026-10-22.png"}));
    EXPECT_EQ(message, "Saved to ~/cards/card.png");
    const auto png = test_support::read_file(home.path() / "cards" / "card.png");
    ASSERT_TRUE(png);
    EXPECT_EQ(png->substr(0, 8), "\x89PNG\r\n\x1a\n");
}

// With no bag yet the editor holds no rows: it is only as tall as its content, DONE stands inside it
// on the screen, and the add list shows "Add club" with nothing drawn beside it.
TEST_F(BagTileDrive, TheEditorOfAnEmptyBagFitsItsContent) {
    // Kept beside the test binary to be looked at.
    const fs::path out = fs::current_path() / "screenshots";
    fs::create_directories(out);
    // One tile for both languages: the program registers the bag kind once.
    build();
    for (const char* language : {"en", "de"}) {
        SCOPED_TRACE(language);
        i18n::set(i18n::Language(language));
        const settings::Settings loaded = one_bag_page(i18n::Language(language));

        test_support::FrameScript script;
        script.patience = 60s;
        ui::host::Host* running = nullptr;
        script.wait_for([&](ui::App& app) {
            return app.explorer.tile_rects.size() == 1 && proposal_ready();
        });
        // EDIT ends the header row, 8 points in from the tile's right edge.
        script.click([&](ui::App& app) {
            const auto r = app.explorer.tile_rects.at(0);
            return ImVec2(r.second.x - 8 - text_w(i18n::tr("EDIT")) / 2, r.first.y + 14);
        });
        std::optional<kit::AccessNode> done, add;
        ImVec2 dialog_min, dialog_max;
        float closed_text_w = 0;  // the list's own text, its frame's padding and its arrow
        script.wait_for([&](ui::App&) {
            for (const auto& n : kit::access_nodes()) {
                if (n.role == "button" && n.label == i18n::tr("DONE")) done = n;
                if (n.role == "combo box" && n.label == i18n::tr("Add club")) add = n;
            }
            const ImGuiStyle& style = ImGui::GetStyle();
            closed_text_w = text_w(i18n::tr("Add club")) + style.FramePadding.x * 2 + 13 + style.FramePadding.y * 2;
            return done && add;
        });
        script.frames_idle(2);
        script.wait_for([&](ui::App&) {
            const ImGuiWindow* dialog = ImGui::GetTopMostPopupModal();
            if (!dialog) return false;
            dialog_min = dialog->Pos;
            dialog_max = ImVec2(dialog->Pos.x + dialog->Size.x, dialog->Pos.y + dialog->Size.y);
            running->main().screenshot();
            return true;
        });
        ui::host::Image image;
        take_picture(script, running, image);
        ASSERT_NO_FATAL_FAILURE(test_support::run_main_window(
            loaded, "shots", script, [&](ui::App&, ui::host::Host& h) { running = &h; }));

        // The dialog ends 20 points (its margin) below DONE, well inside the window.
        EXPECT_NEAR(dialog_max.y - done->max.y, 20, 1);
        EXPECT_GE(done->min.y, dialog_min.y);
        EXPECT_LT(dialog_max.y, 658);
        EXPECT_LT(dialog_max.y - dialog_min.y, 400);
        // The add list is its 180 points and no more: no label of its own beside it.
        EXPECT_NEAR(add->max.x - add->min.x, 180, 0.5);
        // Its text fits beside the arrow in both languages ("Schläger hinzufügen").
        EXPECT_LE(closed_text_w, add->max.x - add->min.x) << i18n::tr("Add club");

        const fs::path png = out / fmt::format("bag-editor-{}.png", language);
        ASSERT_TRUE(ui::write_image(png, image));
        const test_support::Picture pic = test_support::load_picture(png);
        ASSERT_EQ(pic.width, 1400);
        // Right of the list, to the content's right edge, the row is the dialog's own fill.
        const int x0 = static_cast<int>(add->max.x) + 2, x1 = static_cast<int>(add->min.x) + 450;
        const int y0 = static_cast<int>(add->min.y), y1 = static_cast<int>(add->max.y);
        EXPECT_EQ(pic.count({22, 33, 58, 255}, x0, y0, x1, y1), (x1 - x0) * (y1 - y0)) << png;
    }
}

// A capture due at the very first frame: the automation waits for the frame that shows what the
// workers make rather than their stand-in "Loading…": without a bag the proposal with CONFIRM, with
// a bag the gapping chart beside the table, each club in its own colour.
TEST_F(BagTileDrive, AScreenshotDueAtOnceShowsWhatTheWorkersMake) {
    struct Case {
        const char* name;
        bool bag;
        test_support::Colour colour;  // CONFIRM's primary blue; the chart's green
        int at_least;
    };
    const Case cases[] = {
        {"proposal", false, {61, 111, 230, 255}, 500},
        {"gapping", true, {35, 80, 47, 255}, 10000},
    };
    i18n::set(i18n::Language("en"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(bag_file());
        if (c.bag) write_demo_bag();
        build();
        const settings::Settings loaded = one_bag_page(i18n::Language("en"));
        // Kept beside the test binary to be looked at.
        const fs::path png = fs::current_path() / "screenshots" / fmt::format("bag-{}-at-once.png", c.name);
        fs::create_directories(png.parent_path());
        fs::remove(png);

        test_support::FrameScript script;
        script.patience = 60s;
        std::pair<ImVec2, ImVec2> rect;
        script.wait_for([&](ui::App& app) {
            if (app.explorer.tile_rects.size() == 1) rect = app.explorer.tile_rects[0];
            return test_support::screenshot_written(app);
        });
        ASSERT_NO_FATAL_FAILURE(test_support::run_main_window(
            loaded, "shots", script, [&](ui::App& app, ui::host::Host&) { test_support::screenshot_due_at_once(app, png); }));

        expect_in_tile(png, rect, c.colour, c.at_least);
        if (c.bag) expect_club_colours(png, rect);
    }
}

// A saved history that the hub has not loaded yet is no empty history: until the load, which the test
// holds back, the tile keeps no proposal and no gapping made from the hub's shots, and the capture due
// at once waits; once loaded, the tile asks again by itself and the picture shows the history's
// proposal (CONFIRM) or the gapping chart, each club in its own colour.
TEST_F(BagTileDrive, BeforeTheHubHasTheHistoryNothingIsShownAsItsResult) {
    struct Case {
        const char* name;
        const char* language;
        bool bag;
        test_support::Colour colour;  // CONFIRM's primary blue; the chart's green
        int at_least;
    };
    const Case cases[] = {
        {"proposal", "en", false, {61, 111, 230, 255}, 500},
        {"gapping", "de", true, {35, 80, 47, 255}, 10000},
    };
    // The demo range's shots as the player's saved history.
    const std::vector<history::ShotRecord> saved = engine::demo_range();
    for (const auto& shot : saved) ASSERT_TRUE(history::append(shot));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        i18n::set(i18n::Language(c.language));
        fs::remove(bag_file());
        if (c.bag) write_demo_bag();
        build_over(premium::hub::HubState(false, 6s));

        const auto release = test_support::hold_hub_load(workers, *hub);

        const settings::Settings loaded = one_bag_page(i18n::Language(c.language));
        // Kept beside the test binary to be looked at.
        const fs::path png =
            fs::current_path() / "screenshots" / fmt::format("bag-{}-after-load-{}.png", c.name, c.language);
        fs::create_directories(png.parent_path());
        fs::remove(png);

        test_support::FrameScript script;
        script.patience = 60s;
        std::pair<ImVec2, ImVec2> rect;
        int held_frames = 0;
        bool kept_before_load = false;
        // Frames drawn with the bag read and the history held back: nothing of the hub may stay.
        script.wait_for([&](ui::App& app) {
            if (app.explorer.tile_rects.size() != 1) return false;
            {
                std::lock_guard lock(bag_tile->shared()->mutex);
                if (!bag_tile->shared()->state.loaded) return false;
                if (bag_tile->shared()->state.proposal) kept_before_load = true;
            }
            if (state_of(app).gapped) kept_before_load = true;
            return ++held_frames >= 10;
        });
        script.wait_for([&](ui::App&) {
            release();
            return true;
        });
        script.wait_for([&](ui::App& app) {
            if (app.explorer.tile_rects.size() == 1) rect = app.explorer.tile_rects[0];
            return test_support::screenshot_written(app);
        });
        ASSERT_NO_FATAL_FAILURE(test_support::run_main_window(
            loaded, "shots", script, [&](ui::App& app, ui::host::Host&) { test_support::screenshot_due_at_once(app, png); }));
        release();

        EXPECT_FALSE(kept_before_load) << "a result of the hub without its history was kept";
        EXPECT_EQ(hub->snapshot()->shots.size(), saved.size());
        expect_in_tile(png, rect, c.colour, c.at_least);
        if (c.bag) expect_club_colours(png, rect);
    }
}

// A bag tile one cell wide (1 × 1, 1 × 2) right of another tile, in English and German: its header
// keeps its controls inside the tile: nothing of them is drawn over the neighbour's header, and a
// click 5 pixels left of the tile opens no menu of the tile's.
TEST_F(BagTileDrive, ANarrowTileKeepsItsHeaderInside) {
    const fs::path out = fs::current_path() / "screenshots";
    fs::create_directories(out);
    // A bag with clubs: the header has its period chooser.
    write_demo_bag();
    build();
    for (const settings::TileSize size : {settings::TileSize::W1H1, settings::TileSize::W1H2}) {
        for (const char* language : {"en", "de"}) {
            const std::string name = fmt::format("bag-narrow-{}-{}", settings::name(size), language);
            SCOPED_TRACE(name);
            i18n::set(i18n::Language(language));
            settings::Settings loaded;
            loaded.ui_scale = 1.0f;
            loaded.window_size = settings::Pair{1400, 658};
            loaded.language = i18n::Language(language);
            settings::Tile bag, other;
            bag.kind = "bag";
            bag.size = size;
            bag.extra["period"] = json::Value::string("all");  // shots to export: EXPORT is enabled
            other.kind = "details";
            other.size = settings::TileSize::W1H1;
            loaded.explorer.pages = {settings::ExplorerPage{"Bag", {other, bag}}};
            ASSERT_TRUE(loaded.save());

            test_support::FrameScript script;
            script.patience = 60s;
            ui::host::Host* running = nullptr;
            std::pair<ImVec2, ImVec2> rect;
            script.wait_for([&](ui::App& app) {
                if (app.explorer.tile_rects.size() != 2) return false;
                rect = app.explorer.tile_rects[1];
                return app.explorer.tile_states.of_tile<tile::BagTileState>(ui::explorer::TileKey{0, 1})->gapped != nullptr;
            });
            script.click([&](ui::App&) { return ImVec2(rect.first.x - 5, rect.first.y + 14); });
            bool menu_opened = false;
            script.wait_for([&](ui::App&) {
                menu_opened = !ImGui::GetCurrentContext()->OpenPopupStack.empty();
                running->main().screenshot();
                return true;
            });
            ui::host::Image image;
            take_picture(script, running, image);
            ASSERT_NO_FATAL_FAILURE(test_support::run_main_window(
                loaded, "shots", script, [&](ui::App&, ui::host::Host& h) { running = &h; }));

            EXPECT_FALSE(menu_opened);
            const fs::path png = out / (name + ".png");
            ASSERT_TRUE(ui::write_image(png, image));
            const test_support::Picture pic = test_support::load_picture(png);
            ASSERT_EQ(pic.width, 1400);
            // Left of the tile, over the right end of the neighbour's header, none of the controls'
            // blue-grey (EXPORT's, enabled: the bag's clubs have shots in the period).
            const int x1 = static_cast<int>(rect.first.x);
            const int y0 = static_cast<int>(rect.first.y), y1 = y0 + 28;
            EXPECT_EQ(pic.count({159, 176, 208, 255}, x1 - 80, y0, x1, y1), 0) << png;
        }
    }
}

// Text typed in the bag editor is kept as typed: typed into a full description it is refused
// rather than pushing out the description's end, and Escape, which closes the editor, keeps what
// was typed (saved as typed) rather than putting back the text the field began with.
TEST_F(BagTileDrive, TheEditorKeepsTheDescriptionsAsTyped) {
    i18n::set(i18n::Language("en"));
    const std::string full = "Stealth 2 HD, 10.5 degrees, stiff shaft.";  // 40 characters
    ASSERT_EQ(full.size(), tile::DESCRIPTION_CHARS);
    fs::create_directories(bag_file().parent_path());
    test_support::write_file(bag_file(), fmt::format(R"({{"clubs": [{{"code": "DR", "description": "{}"}},
                                                               {{"code": "I7", "description": "Old"}}]}})",
                                                   full));
    build();
    const settings::Settings loaded = one_bag_page(i18n::Language("en"));
    const auto description = [&](std::string_view code) {
        std::lock_guard lock(bag_tile->shared()->mutex);
        for (const auto& club : bag_tile->shared()->state.bag.clubs)
            if (club.code == code) return club.description;
        return std::string("(none)");
    };

    test_support::FrameScript script;
    script.patience = 60s;
    script.wait_for([&](ui::App& app) { return app.explorer.tile_rects.size() == 1 && state_of(app).gapped; });
    script.click([&](ui::App& app) {
        const auto r = app.explorer.tile_rects.at(0);
        return ImVec2(r.second.x - 8 - text_w("EDIT") / 2, r.first.y + 14);
    });
    script.frames_idle(3);  // the dialog comes to the middle of the window after its first frame
    script.click_node("text field", views::club_text("DR"));
    script.key(ImGuiKey_Home);
    script.type("X");
    script.frames_idle(2);
    std::string driver;
    ui::host::Host* running = nullptr;
    script.wait_for([&](ui::App&) {
        driver = description("DR");
        running->main().screenshot();
        return true;
    });
    ui::host::Image image;  // kept beside the test binary to be looked at
    take_picture(script, running, image);
    script.click_node("text field", views::club_text("I7"));
    script.key(ImGuiKey_End);
    script.type(" new");
    script.wait_for([&](ui::App&) { return description("I7") == "Old new"; });
    script.key(ImGuiKey_Escape);
    script.frames_idle(3);
    std::string iron;
    bool editor_open = true;
    script.wait_for([&](ui::App& app) {
        iron = description("I7");
        editor_open = state_of(app).editor_open;
        return true;
    });
    // The file holds the bag as it stands.
    script.wait_for([&](ui::App&) {
        auto read = premium::files::load_json<premium::bag::Bag>(premium::bag::MODULE);
        std::lock_guard lock(bag_tile->shared()->mutex);
        return read && *read == bag_tile->shared()->state.bag;
    });
    ASSERT_NO_FATAL_FAILURE(test_support::run_main_window(
        loaded, "shots", script, [&](ui::App&, ui::host::Host& h) { running = &h; }));
    ASSERT_TRUE(ui::write_image(fs::current_path() / "screenshots" / "bag-editor-typed-en.png", image));

    EXPECT_EQ(driver, full) << "typed into a full description";
    EXPECT_EQ(iron, "Old new") << "after Escape";
    EXPECT_FALSE(editor_open);
    const auto saved = premium::files::load_json<premium::bag::Bag>(premium::bag::MODULE);
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->clubs.size(), 2u);
    EXPECT_EQ(saved->clubs[0].description, full);
    EXPECT_EQ(saved->clubs[1].description, "Old new");
}

// The custom range's date fields: a character typed into the middle of a full date is refused
// (it used to push out the date's last digit, and APPLY took a day never typed); a date typed
// whole over the selected field is the one applied.
TEST_F(BagTileDrive, TheRangeDialogAppliesOnlyDatesTypedWhole) {
    i18n::set(i18n::Language("en"));
    write_demo_bag();
    build();
    const settings::Settings loaded = one_bag_page(i18n::Language("en"));

    test_support::FrameScript script;
    script.patience = 60s;
    script.wait_for([&](ui::App& app) { return app.explorer.tile_rects.size() == 1 && state_of(app).gapped; });
    // The dialog as "Custom…" opens it over a period with both ends.
    script.wait_for([&](ui::App& app) {
        tile::BagTileState& state = state_of(app);
        state.range_from = "2026-01-01";
        state.range_to = "2026-12-19";
        state.range_open = true;
        return true;
    });
    script.frames_idle(3);  // the dialog comes to the middle of the window after its first frame
    script.click_node("text field", "To");
    script.key(ImGuiKey_End);
    script.key(ImGuiKey_LeftArrow);
    script.key(ImGuiKey_LeftArrow);
    script.type("0");
    script.frames_idle(2);
    std::string after_middle;
    script.wait_for([&](ui::App& app) {
        after_middle = state_of(app).range_to;
        return true;
    });
    script.key(ImGuiKey_A, true);
    script.type("2026-12-31");
    script.frames_idle(2);
    script.click_node("button", "APPLY");
    std::optional<premium::gapping::Period> applied;
    script.wait_for([&](ui::App& app) {
        if (state_of(app).range_open) return false;
        applied = tile::view_settings(app.settings.explorer.pages.at(0).tiles.at(0)).period;
        return true;
    });
    ASSERT_NO_FATAL_FAILURE(test_support::run_main_window(loaded, "shots", script));

    EXPECT_EQ(after_middle, "2026-12-19");
    using namespace std::chrono;
    EXPECT_EQ(applied, premium::gapping::Period::custom(year(2026) / 1 / 1, year(2026) / 12 / 31));
}

// The demo range with the shots of the absurd table added, each to a club of the bag in turn (a
// copy of that club's first shot, its simulator result left out unless the case gives one): the
// bag tile over all of them, in English and German, draws every frame with a bounded number of
// vertices, its table and chart without "NaN" or "inf", every club keeps the figures of its plain
// shots, and the chart is drawn (with the clubs whose ellipses did not overflow).
TEST_F(BagTileDrive, AbsurdShotsInItsClubsAreDrawnBoundedWithoutNotANumberText) {
    const fs::path out = fs::current_path() / "screenshots";
    fs::create_directories(out);
    write_demo_bag();
    std::vector<history::ShotRecord> records = engine::demo_range();
    const size_t plain = records.size();
    uint32_t number = 1000;
    for (size_t k = 0; k < std::size(test_support::ABSURD); ++k) {
        const std::string_view club = engine::DEMO_CLUBS[k % engine::DEMO_CLUBS.size()].club;
        const auto first = std::find_if(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(plain),
                                        [&](const history::ShotRecord& r) { return r.club_code == club; });
        ASSERT_NE(first, records.begin() + static_cast<std::ptrdiff_t>(plain));
        history::ShotRecord r = *first;
        r.shot_number = number++;
        r.gspro.reset();
        test_support::ABSURD[k].make(r);
        records.push_back(r);
    }
    // A plain frame of this tile draws about 10,000 vertices; a chart line per 25 m of a carry of
    // 1e8 m would take millions.
    constexpr int MOST_VERTICES = 100'000;
    for (const char* language : {"en", "de"}) {
        SCOPED_TRACE(language);
        i18n::set(i18n::Language(language));
        premium::hub::HubState state(false, 6s);
        state.load(records);
        build_over(std::move(state));
        const settings::Settings loaded = test_support::one_bag_page(i18n::Language(language), 1.0f,
                                                                    settings::Pair{1400, 1000}, settings::TileSize::Page);

        test_support::FrameScript script;
        script.patience = 60s;
        ui::host::Host* running = nullptr;
        test_support::DrawnFrames drawn;
        std::shared_ptr<const tile::Gapped> gapped;
        std::pair<ImVec2, ImVec2> rect;
        script.wait_for([&](ui::App& app) {
            if (app.explorer.tile_rects.size() == 1) rect = app.explorer.tile_rects[0];
            return (gapped = state_of(app).gapped) != nullptr;
        });
        script.see_drawn(4, [&](const ImDrawData& d) { drawn.add(d, *ImGui::GetIO().Fonts); });
        script.wait_for([&](ui::App&) {
            running->main().screenshot();
            return true;
        });
        ui::host::Image image;
        take_picture(script, running, image);
        ASSERT_NO_FATAL_FAILURE(test_support::run_main_window(
            loaded, "shots", script, [&](ui::App&, ui::host::Host& h) { running = &h; }));

        EXPECT_LT(drawn.most_vertices, MOST_VERTICES);
        EXPECT_EQ(drawn.not_a_number, std::vector<std::string>{});
        ASSERT_TRUE(gapped);
        ASSERT_EQ(gapped->rows.size(), engine::DEMO_CLUBS.size());
        for (const auto& row : gapped->rows) EXPECT_TRUE(row.stats) << row.code;  // three plain shots or more
        const fs::path png = out / fmt::format("bag-absurd-{}.png", language);
        ASSERT_TRUE(ui::write_image(png, image));
        // The chart beside the table, of the clubs whose ellipses are finite.
        expect_in_tile(png, rect, {35, 80, 47, 255}, 10000);
    }
}
