// The training features' module entry: what it registers, what it hands the shell, that the page
// and the overlay registry share one gapping-session overlay, and that a later build in the same
// process is the one the registered kinds draw.
#include "premium/build.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "core/i18n/i18n.h"
#include "core/ui/explorer/explorer.h"
#include "core/ui/overlay/extension.h"
#include "core/ui/page/page.h"
#include "imgui.h"
#include "premium/session/overlay.h"
#include "support/headless_ui.h"
#include "support/temp_home.h"

using namespace kestrin;
using namespace std::chrono_literals;

namespace {

// The module entry runs once per process, as in the program.
TEST(ModuleEntry, RegistersEachKindOnceAndReturnsTheTrainingPageAfterShots) {
    test_support::TempHome home;
    settings::Settings loaded;
    loaded.gspro_results = false;
    loaded.meters = true;
    premium::hub::Hub hub{premium::hub::HubState(true, 6s)};
    auto pages = premium::build(hub, loaded);

    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(pages[0]->id(), "training");
    EXPECT_EQ(pages[0]->after(), "shots");
    EXPECT_FALSE(hub.use_gspro_results());

    const auto tiles = ui::explorer::tile_kinds();
    EXPECT_EQ(std::ranges::count_if(tiles, [](const auto& k) { return k->id() == "bag"; }), 1);
    const auto overlays = ui::overlay::extension::overlay_kinds();
    ASSERT_EQ(std::ranges::count_if(overlays, [](const auto& k) { return k->id() == "gapping-session"; }), 1);

    i18n::set(i18n::Language("de"));
    EXPECT_EQ(i18n::tr("Gapping session"), "Gapping-Session");
    i18n::set(i18n::Language("en"));

    // The unit the page copies from the settings is the one the registered overlay draws with.
    const auto kind = *std::ranges::find_if(overlays, [](const auto& k) { return k->id() == "gapping-session"; });
    auto* served = dynamic_cast<premium::SessionOverlayKind*>(kind.get());
    ASSERT_NE(served, nullptr);
    const auto overlay = served->overlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->metres);
    settings::Settings saved, working;
    working.meters = false;
    LinkSender link = link_channel().first;
    test_support::HeadlessUi ui;
    test_support::begin_frame({-1, -1}, false);
    ImGui::Begin("central", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    kestrin::ui::page::PageContext ctx{saved, working, link};
    pages[0]->ui(ctx);
    ImGui::End();
    ImGui::Render();
    EXPECT_FALSE(overlay->metres);
}

// Tests build the training features again in one process: the kinds, registered once, draw the
// newest build's tile (which pushes the view's simulator-results switch to its own hub) and its
// page's overlay (whose unit that page sets), not the first build's.
TEST(ModuleEntry, ALaterBuildIsWhatTheRegisteredKindsDraw) {
    test_support::TempHome home;
    settings::Settings loaded;
    loaded.gspro_results = true;
    loaded.meters = true;
    premium::hub::Hub first{premium::hub::HubState(true, 6s)};
    premium::hub::Hub second{premium::hub::HubState(true, 6s)};
    auto first_pages = premium::build(first, loaded);
    auto second_pages = premium::build(second, loaded);
    ASSERT_EQ(first_pages.size(), 1u);
    ASSERT_EQ(second_pages.size(), 1u);
    const auto bag = ui::explorer::find_kind("bag");
    ASSERT_NE(bag, nullptr);
    const auto overlays = ui::overlay::extension::overlay_kinds();
    const auto overlay = *std::ranges::find_if(overlays, [](const auto& k) { return k->id() == "gapping-session"; });

    test_support::HeadlessUi ui;
    test_support::begin_frame({-1, -1}, false);
    ImGui::Begin("central", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    // Each page sets its own overlay's unit: the second to yards, the first to metres after it.
    settings::Settings saved, yards, metres;
    yards.meters = false;
    metres.meters = true;
    LinkSender link = link_channel().first;
    kestrin::ui::page::PageContext to_yards{saved, yards, link};
    ImGui::PushID("second");
    second_pages[0]->ui(to_yards);
    ImGui::PopID();
    kestrin::ui::page::PageContext to_metres{saved, metres, link};
    ImGui::PushID("first");
    first_pages[0]->ui(to_metres);
    ImGui::PopID();
    // After the pages, which push the settings' switch (on) to their hubs.
    settings::Tile tile{.kind = "bag"};
    ui::explorer::TileView view;
    view.gspro_results = false;
    bag->body(tile, view);
    ImGui::End();
    ImGui::Render();

    EXPECT_TRUE(first.use_gspro_results());
    EXPECT_FALSE(second.use_gspro_results());
    auto* served = dynamic_cast<premium::SessionOverlayKind*>(overlay.get());
    ASSERT_NE(served, nullptr);
    EXPECT_FALSE(served->overlay()->metres);
}

}  // namespace
