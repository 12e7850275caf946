#include "core/ui/style/style.h"

#include <cmath>
#include <map>
#include <mutex>
#include <set>

#include "core/files/files.h"
#include "core/ui/kit/kit.h"
#include "imgui.h"
#include "imgui_freetype.h"

namespace kestrin::ui::style {
namespace {

// Latin, Greek and Cyrillic for names and messages, punctuation, currency and letter-like signs,
// and of the symbol blocks only the marks the pages draw (– − … → ↑ ↓ ▼ ◀ ▶ • “ ” ⚠ ✓): every
// glyph is baked at every size, so whole symbol blocks would cost start-up time for nothing.
const ImWchar GLYPHS[] = {
    0x0020, 0x024F, 0x0370, 0x03FF, 0x0400, 0x04FF, 0x2000, 0x206F, 0x20A0, 0x20CF, 0x2100, 0x214F,
    0x2190, 0x2193, 0x2212, 0x2212, 0x25B2, 0x25C0, 0x26A0, 0x26A0, 0x2713, 0x2713, 0,
};

struct Loaded {
    std::vector<uint8_t> cond, body, proportional, symbols, mono;
};

struct Fonts {
    bool ready = false;
    Loaded files;
    float zoom = 1.0f;
    std::set<std::pair<Face, int>> wanted;  // sizes in tenths of a point
    std::map<std::pair<Face, int>, ImFont*> baked;
    bool stale = false;
    std::optional<float> window_zoom;  // a ZoomScope's
};

// The fonts of the process: one atlas shared by every window, so one table.
Fonts& fonts() {
    static Fonts f;
    return f;
}

std::vector<uint8_t> first_readable(const std::vector<std::string>& paths) {
    for (const auto& p : paths) {
        auto bytes = files::read_all(p);
        if (bytes && !bytes->empty()) return std::vector<uint8_t>(bytes->begin(), bytes->end());
    }
    return {};
}

int tenths(float points) { return static_cast<int>(std::lround(points * 10.0f)); }

ImFont* add_face(ImFontAtlas& atlas, std::vector<uint8_t>& bytes, float pixels, bool merge) {
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;
    config.MergeMode = merge;
    config.OversampleH = 1;
    config.OversampleV = 1;
    return atlas.AddFontFromMemoryTTF(bytes.data(), static_cast<int>(bytes.size()), pixels, &config, GLYPHS);
}

// One face at one size: its own file first, then the proportional family behind it.
ImFont* bake(ImFontAtlas& atlas, Face face, float pixels) {
    Loaded& f = fonts().files;
    std::vector<std::vector<uint8_t>*> chain;
    switch (face) {
        case Face::Cond:
            if (!f.cond.empty()) chain.push_back(&f.cond);
            break;
        case Face::Body:
            if (!f.body.empty()) chain.push_back(&f.body);
            break;
        case Face::Mono:
            if (!f.mono.empty()) chain.push_back(&f.mono);
            break;
    }
    if (!f.proportional.empty()) chain.push_back(&f.proportional);
    if (!f.symbols.empty()) chain.push_back(&f.symbols);
    if (chain.empty()) {
        ImFontConfig config;
        config.SizePixels = pixels;
        return atlas.AddFontDefault(&config);
    }
    ImFont* font = nullptr;
    for (size_t i = 0; i < chain.size(); ++i) {
        ImFont* added = add_face(atlas, *chain[i], pixels, i > 0);
        if (i == 0) font = added;
    }
    return font;
}

void build_fonts(ImFontAtlas& atlas, float zoom) {
    Fonts& f = fonts();
    f.zoom = zoom;
    f.baked.clear();
    atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    // The first font is ImGui's default: ordinary text.
    f.wanted.insert({Face::Body, tenths(14.0f)});
    std::vector<std::pair<Face, int>> order(f.wanted.begin(), f.wanted.end());
    std::stable_partition(order.begin(), order.end(),
                          [](const auto& k) { return k == std::pair<Face, int>{Face::Body, 140}; });
    for (const auto& key : order) f.baked[key] = bake(atlas, key.first, key.second / 10.0f * zoom);
    f.stale = false;
}

}  // namespace

FontFiles system_font_files() {
    const std::string dejavu = "/usr/share/fonts/truetype/dejavu/";
    return FontFiles{
        .cond = {"/System/Library/Fonts/Supplemental/DIN Condensed Bold.ttf", dejavu + "DejaVuSansCondensed-Bold.ttf"},
        .body = {"/System/Library/Fonts/Supplemental/Arial.ttf", "/Library/Fonts/Arial.ttf"},
        .proportional = {dejavu + "DejaVuSans.ttf"},
        .symbols = {dejavu + "DejaVuMathTeXGyre.ttf", "/usr/share/fonts/truetype/noto/NotoSansSymbols2-Regular.ttf"},
        .mono = {dejavu + "DejaVuSansMono.ttf"},
    };
}

host::Toolkit setup_style(const FontFiles& files) {
    Fonts& f = fonts();
    if (!f.ready) {
        f.files = Loaded{first_readable(files.cond), first_readable(files.body), first_readable(files.proportional),
                         first_readable(files.symbols), first_readable(files.mono)};
        // The sizes of the shell: wordmark, tabs and update notice.
        for (float size : {28.0f, 19.0f, 16.0f}) f.wanted.insert({Face::Cond, tenths(size)});
        f.wanted.insert({Face::Mono, tenths(13.0f)});
        f.ready = true;
        // The widget kit draws with these faces at this scale.
        kit::use_style(kit::StyleSource{
            .font = [](kit::Face face, float points) { return font(face == kit::Face::cond ? Face::Cond : Face::Body, points); },
            .scale = [] { return zoom(); },
        });
    }
    return host::Toolkit{
        .build_fonts = build_fonts,
        .build_style = build_theme,
        .fonts_stale = [] { return fonts().stale; },
    };
}

Found found() {
    const Loaded& f = fonts().files;
    return Found{!f.cond.empty(), !f.body.empty(), !f.proportional.empty(), !f.mono.empty()};
}

ImFont* font(Face face, float points) {
    Fonts& f = fonts();
    // Under a window's own zoom, the size that is baked at the window's pixel size.
    if (f.window_zoom && f.zoom > 0) points = points * *f.window_zoom / f.zoom;
    const std::pair<Face, int> key{face, tenths(points)};
    if (auto it = f.baked.find(key); it != f.baked.end()) return it->second;
    if (f.wanted.insert(key).second) f.stale = true;
    // Until the next bake: the same face at the nearest size, else the default font.
    ImFont* best = nullptr;
    int distance = 0;
    for (const auto& [k, font] : f.baked) {
        if (k.first != face) continue;
        const int d = std::abs(k.second - key.second);
        if (!best || d < distance) best = font, distance = d;
    }
    return best ? best : ImGui::GetFont();
}

float zoom() {
    const Fonts& f = fonts();
    return f.window_zoom.value_or(f.zoom);
}

ZoomScope::ZoomScope(float zoom) : previous_(fonts().window_zoom) { fonts().window_zoom = zoom; }
ZoomScope::~ZoomScope() { fonts().window_zoom = previous_; }

void build_theme(ImGuiStyle& style, float zoom) {
    style = ImGuiStyle();
    ImGui::StyleColorsDark(&style);
    auto rgb = [](int r, int g, int b, float a = 1.0f) { return ImVec4(r / 255.0f, g / 255.0f, b / 255.0f, a); };
    ImVec4* c = style.Colors;
    c[ImGuiCol_Text] = rgb(214, 222, 238);
    // Resting widgets, and the recessed areas (text fields) that share their fill.
    c[ImGuiCol_FrameBg] = rgb(22, 33, 58);
    c[ImGuiCol_Button] = rgb(22, 33, 58);
    c[ImGuiCol_Border] = rgb(34, 49, 79);
    style.FrameBorderSize = 1.0f;
    style.FrameRounding = 4.0f;
    style.GrabRounding = 4.0f;
    style.PopupRounding = 4.0f;
    // Hovered widgets.
    c[ImGuiCol_FrameBgHovered] = rgb(29, 43, 74);
    c[ImGuiCol_ButtonHovered] = rgb(29, 43, 74);
    c[ImGuiCol_HeaderHovered] = rgb(29, 43, 74);
    // Pressed widgets: the accent blue at half opacity.
    c[ImGuiCol_FrameBgActive] = rgb(61, 111, 230, 0.5f);
    c[ImGuiCol_ButtonActive] = rgb(61, 111, 230, 0.5f);
    c[ImGuiCol_HeaderActive] = rgb(61, 111, 230, 0.5f);
    // Selection.
    c[ImGuiCol_TextSelectedBg] = rgb(61, 111, 230, 0.6f);
    c[ImGuiCol_Header] = rgb(61, 111, 230, 0.6f);
    c[ImGuiCol_CheckMark] = rgb(61, 111, 230);
    c[ImGuiCol_SliderGrab] = rgb(61, 111, 230);
    c[ImGuiCol_SliderGrabActive] = rgb(82, 129, 240);
    // Backgrounds.
    c[ImGuiCol_WindowBg] = rgb(16, 26, 45);
    c[ImGuiCol_PopupBg] = rgb(16, 26, 45);
    c[ImGuiCol_ChildBg] = rgb(11, 18, 32, 0.0f);
    c[ImGuiCol_MenuBarBg] = rgb(11, 18, 32);
    style.ScaleAllSizes(zoom);
}

}  // namespace kestrin::ui::style
