// The bag tile's widgets in a headless ImGui context: what a key does to the text a field keeps,
// for texts within and beyond the limit; and the add list, which shows club codes as they are.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imgui.h"
#include "imgui_internal.h"
#include "premium/bag/tile/views.h"
#include "support/headless_ui.h"

namespace views = premium::bag::tile::views;

namespace {

class CharField : public ::testing::Test {
protected:
    kestrin::test_support::HeadlessUi ui;
    ImRect field;

    CharField() {
        ImGuiIO& io = ImGui::GetIO();
        io.KeyMap[ImGuiKey_Backspace] = ImGuiKey_Backspace;
        io.KeyMap[ImGuiKey_End] = ImGuiKey_End;
    }

    // One frame of the field over `text` with the pointer as given; true when it changed the text.
    bool frame(std::string& text, ImVec2 mouse = {-1, -1}, bool down = false) {
        kestrin::test_support::begin_frame(mouse, down);
        ImGui::Begin("fields", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        const bool changed = views::char_field("##field", text, "Description", 170, 40);
        field = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        ImGui::End();
        ImGui::Render();
        ui.rebake();
        return changed;
    }
    // A key pressed for one frame and let go in the next.
    void key(std::string& text, ImGuiKey key) {
        ImGui::GetIO().KeysDown[key] = true;
        frame(text);
        ImGui::GetIO().KeysDown[key] = false;
        frame(text);
    }
    void type(std::string& text, ImWchar c) {
        ImGui::GetIO().AddInputCharacter(c);
        frame(text);
    }
    // Clicks into the field and puts the cursor after the last character.
    void focus(std::string& text) {
        frame(text);
        const ImVec2 centre = field.GetCenter();
        frame(text, centre, false);
        frame(text, centre, true);
        frame(text, centre, false);
        ASSERT_TRUE(ImGui::IsAnyItemActive());
        key(text, ImGuiKey_End);
    }
};

std::string chars(size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 26);
    return s;
}

TEST_F(CharField, KeepsTheStoredTextWholeAndRefusesOnlyGrowthPastTheLimit) {
    struct Case {
        const char* what;
        std::string stored;
        std::string after_backspace;
        std::string after_typing;  // then "x" typed twice
    };
    const std::string long_text = chars(56);
    const Case cases[] = {
        {"short", chars(10), chars(9), chars(9) + "xx"},
        {"at the limit", chars(40), chars(39), chars(39) + "x"},
        {"longer than the limit, from a file", long_text, long_text.substr(0, 55), long_text.substr(0, 55)},
        {"longer than the field's old buffer", chars(1500), chars(1499), chars(1499)},
        {"several bytes a character", std::string(45, 'a') + "\u00e4\u00e4", std::string(45, 'a') + "\u00e4",
         std::string(45, 'a') + "\u00e4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string text = c.stored;
        focus(text);
        EXPECT_EQ(text, c.stored) << "changed by a click";
        key(text, ImGuiKey_Backspace);
        EXPECT_EQ(text, c.after_backspace);
        type(text, 'x');
        type(text, 'x');
        EXPECT_EQ(text, c.after_typing);
        ImGui::ClearActiveID();
    }
}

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
