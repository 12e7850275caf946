// The bag tile's widgets in a headless ImGui context: the add list, which shows club codes as they
// are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imgui.h"
#include "imgui_internal.h"
#include "premium/bag/tile/views.h"
#include "support/headless_ui.h"

namespace views = premium::bag::tile::views;

namespace {

// Outside text is drawn as text: a club code holding "##" (where a widget's label would end) shows
// whole in the add list, each of its letters drawn.
TEST(AddClubList, ShowsEveryCodeWhole) {
    kestrin::test_support::HeadlessUi ui;
    ImGui::GetStyle().AntiAliasedLinesUseTex = false;  // lines on the white pixel too
    const std::vector<std::string> addable = {"Q##hidden %s", "I7", "%n%s##"};
    ImRect combo;
    ImDrawList* list = nullptr;
    const auto frame = [&](ImVec2 mouse, bool down) {
        kestrin::test_support::begin_frame(mouse, down);
        ImGui::Begin("tile", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        EXPECT_FALSE(views::add_control("bag-add", premium::bag::Bag{}, addable));
        combo = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        ImGui::End();
        const ImGuiContext& g = *ImGui::GetCurrentContext();
        list = g.OpenPopupStack.empty() || !g.OpenPopupStack.back().Window ? nullptr
                                                                            : g.OpenPopupStack.back().Window->DrawList;
        ImGui::Render();
        ui.rebake();
    };
    frame({-1, -1}, false);
    frame(combo.GetCenter(), false);
    frame(combo.GetCenter(), true);
    frame(combo.GetCenter(), false);
    frame({-1, -1}, false);
    ASSERT_NE(list, nullptr) << "the list did not open";
    // A letter is four corners on the font's picture (shapes take its one white pixel): as many as
    // the texts' letters ask for.
    size_t letters = 0;
    for (const std::string& code : addable)
        for (char c : views::club_text(code)) letters += c != ' ' && (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;
    size_t corners = 0;
    for (const ImDrawVert& v : list->VtxBuffer) corners += v.uv.x != white.x || v.uv.y != white.y;
    EXPECT_GE(corners, 4 * letters);
}

}  // namespace
