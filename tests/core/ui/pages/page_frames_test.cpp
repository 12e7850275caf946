// The log and settings pages driven frame by frame in a headless ImGui context: what their
// buttons do once clicked.
#include <gtest/gtest.h>

#include <optional>

#include "core/engine/engine.h"
#include "core/log/log.h"
#include "core/state/state.h"
#include "core/ui/pages/help.h"
#include "core/ui/pages/log.h"
#include "core/ui/pages/settings.h"
#include "core/ui/style/style.h"
#include "imgui.h"
#include "support/headless_ui.h"
#include "tests/core/settings_fixture.h"

namespace kestrin::ui {
namespace {

class PageFrames : public testing_home::TempHome {
protected:
    void SetUp() override {
        TempHome::SetUp();
        i18n::set(i18n::Language("en"));
        ui_.emplace();
    }
    void TearDown() override {
        ui_.reset();
        TempHome::TearDown();
    }

    // One frame of a page in a full-window panel with 8 pixels of padding.
    void frame(page::Page& page, ImVec2 mouse, bool down) {
        test_support::begin_frame(mouse, down);
        ImGui::Begin("central", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        page::PageContext ctx{saved, working, link};
        page.ui(ctx);
        ImGui::End();
        ImGui::Render();
    }
    void click(page::Page& page, ImVec2 at) {
        frame(page, at, false);
        frame(page, at, true);
        frame(page, at, false);
    }

    std::optional<test_support::HeadlessUi> ui_;
    settings::Settings saved;
    settings::Settings working;
    LinkSender link = link_channel().first;
};

TEST_F(PageFrames, CopyLogPutsTheHeadedLogOnTheClipboardAndConfirmsForTwoSeconds) {
    std::vector<std::string> clipboard;
    clock::ManualClock clk;
    LogPage page([&](std::string_view text) { clipboard.emplace_back(text); }, clk);
    log::info("a line to copy");
    const std::vector<std::string> lines = state::log_lines();

    // COPY LOG ends at the row's right end (the panel's padding is 8).
    const ImVec2 button(1000 - 8 - 10, 8 + 17);
    click(page, button);
    ASSERT_EQ(clipboard.size(), 1u);
    EXPECT_EQ(clipboard[0], copied_log_text(update::installed(), lines));
    EXPECT_TRUE(clipboard[0].starts_with("Kestrin Connect "));
    ASSERT_TRUE(page.copied_at);

    clk.advance(std::chrono::milliseconds(1999));
    frame(page, ImVec2(-1, -1), false);
    EXPECT_TRUE(page.copied_at);
    clk.advance(std::chrono::milliseconds(1));
    frame(page, ImVec2(-1, -1), false);
    EXPECT_FALSE(page.copied_at);  // gone without the pointer moving
}

TEST_F(PageFrames, SaveClickKeepsTheEditsAfterAFailedWriteAndSavesThemOnTheNextClick) {
    SettingsPage page(SettingsCards{}, [] { return std::optional<ImVec2>(); },
                      std::make_unique<platform::RecordingChooser>());
    working.tee_distance = 2.5f;
    const ImVec2 save(1000 - 8 - 80, 470 - 8 - 19);

    write(home / "file", "x");
    ::setenv("HOME", (home / "file").c_str(), 1);
    capture();
    click(page, save);
    (void)lines();
    EXPECT_TRUE(page.status.sticky);
    ASSERT_TRUE(page.status.message);
    EXPECT_TRUE(page.status.message->starts_with("Saving failed: "));
    EXPECT_EQ(working.tee_distance, 2.5f);
    EXPECT_EQ(saved.tee_distance, 2.1f);

    ::setenv("HOME", home.c_str(), 1);
    click(page, save);
    EXPECT_EQ(page.status, (SettingsStatus{"Saved. Address and distance apply after the next start.", false}));
    EXPECT_EQ(saved.tee_distance, 2.5f);
    EXPECT_EQ(settings::Settings::load().tee_distance, 2.5f);

    // Nothing left to save: a further click changes nothing.
    page.status.message = "kept";
    click(page, save);
    EXPECT_EQ(page.status.message, "kept");
}

TEST_F(PageFrames, TheIssuesLinkOpensItsAddressOnceWhenClicked) {
    // Tall enough for every section to be in view.
    ImGui::GetIO().DisplaySize = ImVec2(1000, 1400);
    auto opener = std::make_unique<platform::RecordingOpener>();
    platform::RecordingOpener* opened = opener.get();
    help::HelpPage page(std::move(opener));
    frame(page, ImVec2(-1, -1), false);
    EXPECT_TRUE(opened->opened.empty());

    // Click down the right column's text until something opens.
    for (float y = 60; y < 1400 && opened->opened.empty(); y += 6) click(page, ImVec2(530, y));
    EXPECT_EQ(opened->opened, std::vector<std::string>{std::string(help::issues_url())});
}

}  // namespace
}  // namespace kestrin::ui
