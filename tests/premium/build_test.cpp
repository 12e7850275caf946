// The training features' module entry: what it registers, what it hands the shell, and that the
// page and the overlay registry share one gapping-session overlay.
#include "premium/build.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "core/i18n/i18n.h"
#include "core/ui/explorer/explorer.h"
#include "core/ui/overlay/extension.h"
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
    test_support::write_file(home.data() / "settings.json", R"({"gspro_results": false, "meters": true})");
    premium::hub::Hub hub{premium::hub::HubState(true, 6s)};
    auto pages = premium::build(hub);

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
    auto* overlay = dynamic_cast<premium::session::overlay::GappingOverlay*>(kind.get());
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

}  // namespace
