// What the widgets look like on screen: frames drawn with the application's style and fonts in a
// headless ImGui context and painted pixel by pixel the way the OpenGL back-end paints them.
#define IMGUI_DEFINE_MATH_OPERATORS
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <functional>
#include <optional>

#include "core/files/files.h"
#include "core/text/texts.h"
#include "core/ui/kit/kit.h"
#include "core/ui/style/style.h"
#include "imgui_internal.h"
#include "support/headless_ui.h"
#include "support/raster.h"

using namespace kestrin;
using namespace kestrin::ui;
using test_support::Rgba;

namespace {

struct Look : ::testing::Test {
    std::optional<test_support::HeadlessUi> ui_;

    void SetUp() override { ui_.emplace(); }
    void TearDown() override { ui_.reset(); }

    // One frame of a full-display window in the page colour running `body`.
    void frame(const std::function<void()>& body) {
        test_support::begin_frame(ImVec2(-10, -10), false);
        ImGui::PushStyleColor(ImGuiCol_WindowBg, kit::PAGE_BG);
        ImGui::Begin("page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        ImGui::PopStyleColor();
        body();
        ImGui::End();
        ImGui::Render();
    }
    // Draws `body` until every face it asks for is baked, then paints the area.
    test_support::Raster paint(const std::function<void()>& body, int x0, int y0, int x1, int y1) {
        frame(body);
        ui_->rebake();
        frame(body);
        test_support::Raster r(x0, y0, x1, y1);
        int w = 0, h = 0;
        const unsigned char* tex = ui_->texture(w, h);
        r.paint(ImGui::GetDrawData(), tex, w, h);
        return r;
    }
};

Rgba rgba(ImU32 c) {
    return {static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF),
            static_cast<int>(c >> 24)};
}

// ---------------------------------------------------------------------------------------------
// Confirmation backdrop

TEST_F(Look, ConfirmationBackdropDarkensThePageBehindIt) {
    const auto page = paint([] {}, 0, 0, 10, 10).at(5, 5);
    EXPECT_EQ(page, rgba(kit::PAGE_BG));
    // The backdrop fades in over a few frames; by then it is black at 100/255.
    auto dialog = [] { kit::confirm("remove-page", "Remove this page?", "Its tiles go too.", "REMOVE"); };
    for (int i = 0; i < 20; ++i) frame(dialog);
    const auto behind = paint(dialog, 0, 0, 10, 10).at(5, 5);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(behind[c], page[c] * (255 - 100) / 255.0, 1.0) << "channel " << c << ": " << behind[c];
    EXPECT_EQ(behind[3], 255);
}

// ---------------------------------------------------------------------------------------------
// Outlines on the pixel grid

TEST_F(Look, OneThicknessOutlineIsWholePixelsInsideTheEdge) {
    const ImU32 line = kit::rgb(255, 255, 255);
    struct Case {
        float left;       // the rectangle's left edge, pixels
        float thickness;  // pixels
        int first, count; // the columns painted in the outline's full colour
    };
    const Case cases[] = {
        {100, 1, 100, 1},   {100.4f, 1, 100, 1}, {100.6f, 1, 101, 1},
        {100, 1.48f, 100, 1},  // 1 point at the automatic zoom of a 1480-pixel window
        {100, 1.5f, 100, 2},   {100, 2, 100, 2},
    };
    for (const Case& c : cases) {
        const auto r = paint(
            [&] { kit::stroke_inside(ImGui::GetWindowDrawList(), ImVec2(c.left, 100), ImVec2(200, 150), 0, line, c.thickness); },
            90, 120, 110, 121);
        for (int x = 95; x < 106; ++x) {
            const bool in = x >= c.first && x < c.first + c.count;
            EXPECT_EQ(r.at(x, 120), in ? rgba(line) : rgba(kit::PAGE_BG))
                << "left " << c.left << ", thickness " << c.thickness << ", column " << x;
        }
    }
}

TEST_F(Look, LevelAndUprightLinesCoverWholePixels) {
    const ImU32 line = kit::rgb(255, 255, 255);
    // A card's separator 38 points below its top, and the separators of segmented choices.
    for (float y : {138.0f, 138.3f, 138.9f}) {
        const auto r = paint([&] { kit::crisp_line(ImGui::GetWindowDrawList(), ImVec2(100, y), ImVec2(200, y), line, 1); },
                             150, 134, 151, 142);
        for (int row = 134; row < 142; ++row)
            EXPECT_EQ(r.at(150, row), row == 138 ? rgba(line) : rgba(kit::PAGE_BG)) << y << ", row " << row;
    }
    const auto r = paint([&] { kit::crisp_line(ImGui::GetWindowDrawList(), ImVec2(120, 10), ImVec2(120, 40), line, 1); },
                         116, 20, 124, 21);
    for (int x = 116; x < 124; ++x) EXPECT_EQ(r.at(x, 20), x == 120 ? rgba(line) : rgba(kit::PAGE_BG)) << x;
}

// ---------------------------------------------------------------------------------------------
// Headings with the stand-in condensed face

TEST(CondShift, MovesAStandInSoItsCapitalsStandWhereTheNamedFacesWould) {
    // A face whose capitals stand a quarter of the size above the middle of its line needs no
    // move: that is where the named face's stand.
    EXPECT_FLOAT_EQ(style::cond_shift({.ascent = 600, .descent = -400, .cap_height = 700}, 20), 0.0f);
    // Capitals in the middle of the line: a quarter of the size up.
    EXPECT_FLOAT_EQ(style::cond_shift({.ascent = 750, .descent = -250, .cap_height = 500}, 20), -5.0f);
    // DejaVu Sans Condensed Bold, the stand-in here: its capitals stand near the middle.
    const auto bytes = files::read_all("/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf");
    ASSERT_TRUE(bytes);
    const auto m = style::face_metrics(std::span(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->ascent, 1901);
    EXPECT_EQ(m->descent, -483);
    EXPECT_EQ(m->cap_height, 1493);
    EXPECT_NEAR(style::cond_shift(*m, 19), -4.45f, 0.01f);
    EXPECT_FALSE(style::face_metrics({}));
}

// The rows of the area in which a pixel is near white (the caption), as [top, bottom].
std::pair<int, int> white_rows(const test_support::Raster& r, int x0, int x1, int y0, int y1) {
    int top = y1, bottom = y0 - 1;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (const auto p = r.at(x, y); p[0] > 200 && p[1] > 200) top = std::min(top, y), bottom = std::max(bottom, y);
    return {top, bottom};
}

TEST_F(Look, CaptionsAndCardTitlesSitCentredWithTheStandInFace) {
    ASSERT_TRUE(style::found().cond);
    ASSERT_FALSE(style::found().cond_named);  // the named face is not on this system
    // A main button's caption in capitals: their middle on the body's middle, within a pixel.
    const auto button = paint([] { kit::button(ImVec2(100, 100), ImVec2(230, 134), "SAVE", 0, true, true, ""); }, 100, 100,
                              230, 134);
    const auto [top, bottom] = white_rows(button, 110, 220, 100, 134);
    ASSERT_LT(top, bottom);
    EXPECT_NEAR((top + bottom + 1) / 2.0, 117.0, 1.0) << top << "–" << bottom;

    // A card's title: its middle 21 points below the card's top, like the icon beside it.
    const auto card = paint([] { kit::card(ImVec2(100, 100), ImVec2(400, 300), "DISPLAY", 4, [] {}); }, 100, 100, 400, 140);
    int t = 140, b = 99;
    for (int y = 100; y < 140; ++y)
        for (int x = 138; x < 300; ++x)
            if (card.at(x, y)[0] > 100) t = std::min(t, y), b = std::max(b, y);  // the title's grey (159,176,208)
    ASSERT_LT(t, b);
    EXPECT_NEAR((t + b + 1) / 2.0, 121.0, 1.0) << t << "–" << b;
}

// ---------------------------------------------------------------------------------------------
// Emoji

TEST(Drawable, EmojiBeyondU_FFFFBecomeTheirPrivateUseKeys) {
    EXPECT_EQ(style::drawable(text::r10::READY), "\uE000 Ready \u2013 hit away");
    EXPECT_EQ(style::drawable("\u2705 ok \u26A0\uFE0F  x"), "\u2705 ok \u26A0\uFE0F  x");
    EXPECT_EQ(style::drawable("\U0001F3CC golf"), "\U0001F3CC golf");  // no font carries it: unchanged
    EXPECT_EQ(style::drawable("cut \xF0\x9F"), "cut \xF0\x9F");
    EXPECT_EQ(style::drawable(""), "");
}

TEST_F(Look, LogEmojiHaveGlyphsInEveryFace) {
    ASSERT_TRUE(style::found().emoji);
    const std::string lines[] = {std::string(text::WARN) + "Shot dropped", std::string(text::gspro::CONNECTED),
                                 std::string(text::r10::READY), std::string(text::r10::SHOT), std::string(text::EM_DASH)};
    const std::pair<style::Face, float> faces[] = {{style::Face::Mono, 12}, {style::Face::Body, 14}, {style::Face::Cond, 19}};
    for (const auto& [face, points] : faces) style::font(face, points);
    ui_->rebake();
    for (const auto& [face, points] : faces) {
        ImFont* f = style::font(face, points);
        for (const auto& line : lines) {
            const std::string shown = style::drawable(line);
            for (const char* s = shown.data(); s < shown.data() + shown.size();) {
                unsigned c = 0;
                s += ImTextCharFromUtf8(&c, s, shown.data() + shown.size());
                EXPECT_NE(f->FindGlyphNoFallback(static_cast<ImWchar>(c)), nullptr)
                    << "U+" << std::hex << c << " in \"" << line << "\" at " << points;
            }
        }
        // The variation selector takes no room.
        EXPECT_EQ(f->FindGlyphNoFallback(0xFE0F)->AdvanceX, 0.0f);
        // The colour emoji are untinted and stand on the line with the capitals.
        const ImFontGlyph* h = f->FindGlyphNoFallback('H');
        for (ImWchar e : {ImWchar(0x26A0), ImWchar(0x2705), ImWchar(0x26F3), ImWchar(0xE000)}) {
            const ImFontGlyph* g = f->FindGlyphNoFallback(e);
            ASSERT_NE(g, nullptr);
            EXPECT_TRUE(g->Colored) << std::hex << e;
            EXPECT_NEAR((g->Y0 + g->Y1) / 2, (h->Y0 + h->Y1) / 2, f->FontSize / 4) << std::hex << e << " at " << points;
        }
    }
}

TEST_F(Look, EmojiAreDrawnInTheirOwnColours) {
    // A log line drawn in the text colour: the check mark and the circle come out green.
    const std::string line = style::drawable("\u2705 Connected \U0001F7E2 Ready");
    const auto r = paint(
        [&] {
            ImGui::GetWindowDrawList()->AddText(style::font(style::Face::Mono, 12), 12, ImVec2(10, 10), kit::TEXT, line.data(),
                                                line.data() + line.size());
        },
        0, 0, 300, 30);
    auto greens = [&](int x0, int x1) {
        int n = 0;
        for (int y = 5; y < 30; ++y)
            for (int x = x0; x < x1; ++x)
                if (const auto p = r.at(x, y); p[1] > p[0] + 30 && p[1] > p[2] + 60) ++n;
        return n;
    };
    EXPECT_GT(greens(8, 26), 10);    // ✅
    EXPECT_GT(greens(60, 300), 10);  // 🟢, after "Connected"
}

// ---------------------------------------------------------------------------------------------
// Round marks

TEST(RoundMark, CoverageIsTheShapesShareOfEachPixel) {
    struct Case {
        const char* what;
        float radius, thickness;
        ImVec2 offset;  // of the centre from the square's middle: up to three quarters of a pixel
    };
    const Case cases[] = {
        {"a disc", 3.8f, 0, {0, 0}},
        {"a disc off the pixel corner", 3.8f, 0, {0.25f, 0.75f}},
        {"a ring", 3.8f, 1, {0, 0}},
        {"a thick ring", 5.5f, 2, {0.75f, 0.5f}},
    };
    for (const Case& c : cases) {
        const int size = style::mark_size(c.radius, c.thickness);
        EXPECT_EQ(size % 2, 0) << c.what;
        const ImVec2 centre(size / 2.0f + c.offset.x, size / 2.0f + c.offset.y);
        const std::vector<uint8_t> a = style::round_mark(size, c.radius, c.thickness, centre);
        ASSERT_EQ(a.size(), static_cast<size_t>(size * size)) << c.what;
        double sum = 0;
        for (uint8_t v : a) sum += v / 255.0;
        const float outer = c.radius + c.thickness / 2, inner = c.radius - c.thickness / 2;
        const double area = c.thickness > 0 ? std::numbers::pi * (outer * outer - inner * inner) : std::numbers::pi * outer * outer;
        EXPECT_NEAR(sum, area, 0.02 * area) << c.what;
        // Nothing on the square's border: the mark keeps clear of its neighbours in the atlas.
        for (int i = 0; i < size; ++i) {
            EXPECT_EQ(a[static_cast<size_t>(i)], 0) << c.what;
            EXPECT_EQ(a[static_cast<size_t>(size - 1) * size + i], 0) << c.what;
            EXPECT_EQ(a[static_cast<size_t>(i) * size], 0) << c.what;
            EXPECT_EQ(a[static_cast<size_t>(i) * size + size - 1], 0) << c.what;
        }
        // The pixel around the centre: full for a disc, empty in a ring's middle.
        const uint8_t middle = a[static_cast<size_t>(centre.y) * size + static_cast<size_t>(centre.x)];
        EXPECT_EQ(middle, c.thickness > 0 ? 0 : 255) << c.what;
    }
}

TEST_F(Look, TheBuiltAtlasKeepsNoCopyOfTheFontFilesAndBakesAgainWithout) {
    const auto kept = [&] {
        size_t bytes = 0;
        for (const ImFontConfig& config : ui_->atlas().ConfigData) bytes += config.FontData ? config.FontDataSize : 0;
        return bytes;
    };
    ASSERT_FALSE(ui_->atlas().ConfigData.empty());
    EXPECT_EQ(kept(), 0u);
    // A size baked later has its glyphs all the same.
    static int run = 0;
    const float points = 23.3f + 0.1f * static_cast<float>(run++);
    kit::font(kit::Face::body, points);
    ui_->rebake();
    EXPECT_EQ(kept(), 0u);
    ImFont* later = kit::font(kit::Face::body, points);
    ASSERT_TRUE(later);
    const ImFontGlyph* glyph = later->FindGlyphNoFallback('W');
    ASSERT_TRUE(glyph);
    EXPECT_GT(glyph->X1 - glyph->X0, 0.0f);
}

TEST_F(Look, MarksAreBakedBeforeTheNextFrameLikeFonts) {
    // A size nothing else asks for, another on each run: the process's fonts remember what was
    // asked and bake it into every later atlas.
    static int run = 0;
    const float radius = 4.37f + 0.01f * static_cast<float>(run++);
    EXPECT_FALSE(kit::mark(radius, 0));
    EXPECT_FALSE(kit::mark(0, 0));  // no size: never baked
    ui_->rebake();
    const auto m = kit::mark(radius, 0);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->size, static_cast<float>(style::mark_size(radius, 0)));
    EXPECT_FALSE(kit::mark(0, 0));
    // Each quarter-pixel place is the disc painted for that place, white.
    int w = 0, h = 0;
    const unsigned char* tex = ui_->texture(w, h);
    for (int step = 0; step < kit::Mark::STEPS * kit::Mark::STEPS; ++step) {
        const ImVec4 uv = m->uv[static_cast<size_t>(step)];
        const int x0 = static_cast<int>(std::lround(uv.x * w)), y0 = static_cast<int>(std::lround(uv.y * h));
        const int size = static_cast<int>(m->size);
        EXPECT_EQ(static_cast<int>(std::lround(uv.z * w)) - x0, size);
        const ImVec2 centre(size / 2.0f + static_cast<float>(step % kit::Mark::STEPS) / kit::Mark::STEPS,
                            size / 2.0f + static_cast<float>(step / kit::Mark::STEPS) / kit::Mark::STEPS);
        const std::vector<uint8_t> want = style::round_mark(size, radius, 0, centre);
        int wrong = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const unsigned char* p = tex + (static_cast<size_t>(y0 + y) * w + x0 + x) * 4;
                if (p[0] != 255 || p[3] != want[static_cast<size_t>(y) * size + x]) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << "step " << step;
    }
}

}  // namespace
