#include "core/ui/style/style.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "core/files/files.h"
#include "core/ui/kit/kit.h"
#include "core/ui/style/faces.h"
#include "imgui.h"
#include "imgui_freetype.h"

namespace kestrin::ui::style {
namespace {

// Latin, Greek and Cyrillic for names and messages, punctuation, currency and letter-like signs,
// and of the symbol blocks only the marks the pages and the log draw (– − … → ↑ ↓ ▼ ◀ ▶ • “ ” ⚠
// ⛳ ✅ ✓), with the emoji variation selector U+FE0F, which has no width: every glyph is baked at
// every size, so whole symbol blocks would cost start-up time for nothing.
const ImWchar GLYPHS[] = {
    0x0020, 0x024F, 0x0370, 0x03FF, 0x0400, 0x04FF, 0x2000, 0x206F, 0x20A0, 0x20CF, 0x2100, 0x214F,
    0x2190, 0x2193, 0x2212, 0x2212, 0x25B2, 0x25C0, 0x26A0, 0x26A0, 0x26F3, 0x26F3, 0x2705, 0x2705,
    0x2713, 0x2713, 0xFE0F, 0xFE0F, 0,
};

// The emoji of the log lines, and the character each is baked under: its own, or a private-use one
// for those beyond U+FFFF, which this ImGui cannot address. The colour picture fills in where no
// face has the character; the warning sign, which the texts always write with the emoji selector
// U+FE0F, takes it even where a face has a plain one.
struct Emoji {
    char32_t code;
    ImWchar key;
    bool always = false;
};
constexpr Emoji EMOJI[] = {{0x26A0, 0x26A0, true}, {0x26F3, 0x26F3}, {0x2705, 0x2705}, {0x1F7E2, 0xE000}};

struct Loaded {
    std::vector<uint8_t> cond, body, proportional, symbols, mono, emoji;
    bool cond_named = false;
};

// An emoji picture placed in the atlas for one baked font, filled in once the atlas is built.
struct EmojiSlot {
    int rect = 0;
    ImFont* font = nullptr;
    size_t emoji = 0;  // index into EMOJI and the pictures
    float shift = 0;  // the face's own move down (pixels), as its glyphs were baked
    float top = 0;    // picture top above the baseline, pixels
};

struct Fonts {
    bool ready = false;
    Loaded files;
    std::optional<FaceMetrics> cond_metrics;  // of a stand-in condensed face
    std::vector<std::optional<faces::EmojiPicture>> emoji_pictures;  // by EMOJI index
    std::map<Face, std::vector<size_t>> emoji_for;  // the emoji no file of a face's chain has
    std::vector<EmojiSlot> slots;
    float zoom = 1.0f;
    std::set<std::pair<Face, int>> wanted;  // sizes in tenths of a point
    std::map<std::pair<Face, int>, ImFont*> baked;
    bool stale = false;
    std::optional<float> window_zoom;  // a ZoomScope's
    // Round marks by radius and thickness in hundredths of a pixel: those asked for, the atlas
    // squares of the coming bake, and those baked.
    std::set<std::pair<int, int>> marks_wanted;
    std::vector<std::pair<std::pair<int, int>, std::array<int, kit::Mark::STEPS * kit::Mark::STEPS>>> mark_rects;
    std::map<std::pair<int, int>, kit::Mark> marks;
};

// The fonts of the process: one atlas shared by every window, so one table.
Fonts& fonts() {
    static Fonts f;
    return f;
}

// The bytes of the first file that can be read, and its place in the list.
std::pair<std::vector<uint8_t>, size_t> first_readable_at(const std::vector<std::string>& paths) {
    for (size_t i = 0; i < paths.size(); ++i) {
        auto bytes = files::read_all(paths[i]);
        if (bytes && !bytes->empty()) return {std::vector<uint8_t>(bytes->begin(), bytes->end()), i};
    }
    return {{}, 0};
}

std::vector<uint8_t> first_readable(const std::vector<std::string>& paths) { return first_readable_at(paths).first; }

int tenths(float points) { return static_cast<int>(std::lround(points * 10.0f)); }

ImFont* add_face(ImFontAtlas& atlas, std::vector<uint8_t>& bytes, float pixels, bool merge, float shift) {
    ImFontConfig config;
    config.FontDataOwnedByAtlas = false;
    config.MergeMode = merge;
    config.OversampleH = 1;
    config.OversampleV = 1;
    config.GlyphOffset.y = shift;
    return atlas.AddFontFromMemoryTTF(bytes.data(), static_cast<int>(bytes.size()), pixels, &config, GLYPHS);
}

// The files a face is baked from, in order: its own, the proportional family, the symbols.
std::vector<std::vector<uint8_t>*> chain_of(Face face) {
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
    return chain;
}

// One face at one size: its own file first, then the proportional family and the symbols behind
// it, then the colour emoji none of them has.
ImFont* bake(ImFontAtlas& atlas, Face face, float pixels) {
    Fonts& f = fonts();
    // A font of no size cannot be baked: whatever asks for one gets the smallest that can.
    pixels = std::max(pixels, 1.0f);
    const std::vector<std::vector<uint8_t>*> chain = chain_of(face);
    if (chain.empty()) {
        ImFontConfig config;
        config.SizePixels = pixels;
        return atlas.AddFontDefault(&config);
    }
    // Whole pixels, so the glyphs stay sharp.
    const float shift = face == Face::Cond && f.cond_metrics ? std::round(cond_shift(*f.cond_metrics, pixels)) : 0.0f;
    ImFont* font = nullptr;
    for (size_t i = 0; i < chain.size(); ++i) {
        ImFont* added = add_face(atlas, *chain[i], pixels, i > 0, shift);
        if (i == 0) font = added;
    }
    for (size_t e : f.emoji_for[face]) {
        const faces::EmojiPicture& pic = *f.emoji_pictures[e];
        // The emoji font's line matched to the text's size, as ImGui sizes every face.
        const float scale = pixels / pic.line;
        const int w = std::max(1, static_cast<int>(std::lround(pic.width * scale)));
        const int h = std::max(1, static_cast<int>(std::lround(pic.height * scale)));
        const int rect = atlas.AddCustomRectFontGlyph(font, EMOJI[e].key, w, h, std::round(pic.advance * scale),
                                                      ImVec2(std::round(pic.left * scale), 0));
        f.slots.push_back(EmojiSlot{rect, font, e, shift, std::round(pic.top * scale)});
    }
    return font;
}

// Paints the emoji into the built atlas and stands them on their font's baseline, untinted.
void paint_emoji(ImFontAtlas& atlas) {
    Fonts& f = fonts();
    if (f.slots.empty()) return;
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
    for (const EmojiSlot& slot : f.slots) {
        const ImFontAtlasCustomRect* r = atlas.GetCustomRectByIndex(slot.rect);
        if (!r->IsPacked()) continue;
        const std::vector<uint8_t> rgba = faces::scale_to(*f.emoji_pictures[slot.emoji], r->Width, r->Height);
        for (int y = 0; y < r->Height; ++y)
            std::memcpy(pixels + (static_cast<size_t>(r->Y + y) * width + r->X) * 4, rgba.data() + static_cast<size_t>(y) * r->Width * 4,
                        static_cast<size_t>(r->Width) * 4);
        // The picture's glyph comes after any the face itself has for the character, and the
        // last one is the one drawn.
        for (int i = slot.font->Glyphs.Size; i-- > 0;) {
            ImFontGlyph& g = slot.font->Glyphs[i];
            if (g.Codepoint != EMOJI[slot.emoji].key) continue;
            g.Colored = 1;
            g.Y0 = slot.shift + std::round(slot.font->Ascent) - slot.top;
            g.Y1 = g.Y0 + r->Height;
            break;
        }
    }
    atlas.TexPixelsUseColors = true;
    f.slots.clear();
}

// Paints the round marks into the built atlas, white, their coverage as the alpha: each mark once
// for every quarter-pixel place of its centre.
void paint_marks(ImFontAtlas& atlas) {
    Fonts& f = fonts();
    if (f.mark_rects.empty()) return;
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    atlas.GetTexDataAsRGBA32(&pixels, &width, &height);
    for (const auto& [key, rects] : f.mark_rects) {
        const float radius = key.first / 100.0f, thickness = key.second / 100.0f;
        kit::Mark m;
        bool packed = true;
        for (int step = 0; step < kit::Mark::STEPS * kit::Mark::STEPS && packed; ++step) {
            const ImFontAtlasCustomRect* r = atlas.GetCustomRectByIndex(rects[static_cast<size_t>(step)]);
            packed = r->IsPacked();
            if (!packed) break;
            const float half = r->Width / 2.0f;
            const ImVec2 centre(half + static_cast<float>(step % kit::Mark::STEPS) / kit::Mark::STEPS,
                                half + static_cast<float>(step / kit::Mark::STEPS) / kit::Mark::STEPS);
            const std::vector<uint8_t> alpha = round_mark(r->Width, radius, thickness, centre);
            for (int y = 0; y < r->Height; ++y)
                for (int x = 0; x < r->Width; ++x) {
                    unsigned char* p = pixels + (static_cast<size_t>(r->Y + y) * width + r->X + x) * 4;
                    p[0] = p[1] = p[2] = 255;
                    p[3] = alpha[static_cast<size_t>(y) * r->Width + x];
                }
            ImVec2 uv0, uv1;
            atlas.CalcCustomRectUV(r, &uv0, &uv1);
            m.size = static_cast<float>(r->Width);
            m.uv[static_cast<size_t>(step)] = ImVec4(uv0.x, uv0.y, uv1.x, uv1.y);
        }
        if (packed) f.marks[key] = m;
    }
    f.mark_rects.clear();
}

void build_fonts(ImFontAtlas& atlas, float zoom) {
    Fonts& f = fonts();
    f.zoom = zoom;
    f.baked.clear();
    f.marks.clear();
    f.mark_rects.clear();
    atlas.FontBuilderIO = ImGuiFreeType::GetBuilderForFreeType();
    // The first font is ImGui's default: ordinary text.
    f.wanted.insert({Face::Body, tenths(14.0f)});
    std::vector<std::pair<Face, int>> order(f.wanted.begin(), f.wanted.end());
    std::stable_partition(order.begin(), order.end(),
                          [](const auto& k) { return k == std::pair<Face, int>{Face::Body, 140}; });
    f.slots.clear();
    for (const auto& key : order) f.baked[key] = bake(atlas, key.first, key.second / 10.0f * zoom);
    for (const auto& key : f.marks_wanted) {
        const int side = mark_size(key.first / 100.0f, key.second / 100.0f);
        auto& [k, rects] = f.mark_rects.emplace_back();
        k = key;
        for (int& rect : rects) rect = atlas.AddCustomRectRegular(side, side);
    }
    // Built here, so the emoji and marks can be painted into the texture; the host uploads it as
    // it is.
    atlas.Build();
    paint_emoji(atlas);
    paint_marks(atlas);
    // The atlas copied each font file for every face and size added (some hundred KB each, tens
    // of MB in all); built, it needs none of them: a new bake clears it and adds them again.
    for (ImFontConfig& config : atlas.ConfigData)
        if (config.FontDataOwnedByAtlas && config.FontData) {
            IM_FREE(config.FontData);
            config.FontData = nullptr;
            config.FontDataSize = 0;
        }
    f.stale = false;
}

// The atlas went: its fonts, emoji places and round marks with it, and the kit draws with the
// current context's own font at scale 1 until the style is set up again.
void release_fonts() {
    Fonts& f = fonts();
    f.baked.clear();
    f.slots.clear();
    f.marks.clear();
    f.mark_rects.clear();
    f.zoom = 1.0f;
    kit::use_style({});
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
        .emoji = {"/System/Library/Fonts/Apple Color Emoji.ttc", "/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"},
    };
}

float cond_shift(const FaceMetrics& m, float pixels) {
    const float line = m.ascent - m.descent;
    if (line <= 0) return 0;
    // Where the capitals' middle stands below the middle of the line, as a part of the size; the
    // named face's stands a quarter of the size above it.
    const float caps = (m.ascent - m.cap_height / 2) / line - 0.5f;
    return (-0.25f - caps) * pixels;
}

std::string drawable(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        if (lead >= 0xF0 && lead <= 0xF4 && i + 4 <= text.size()) {
            const char32_t code = (static_cast<char32_t>(lead & 0x07) << 18) |
                                  (static_cast<char32_t>(static_cast<unsigned char>(text[i + 1]) & 0x3F) << 12) |
                                  (static_cast<char32_t>(static_cast<unsigned char>(text[i + 2]) & 0x3F) << 6) |
                                  (static_cast<char32_t>(static_cast<unsigned char>(text[i + 3]) & 0x3F));
            const auto e = std::find_if(std::begin(EMOJI), std::end(EMOJI), [&](const Emoji& x) { return x.code == code; });
            if (e != std::end(EMOJI) && e->key != code) {
                // A private-use key is three UTF-8 bytes.
                out += static_cast<char>(0xE0 | (e->key >> 12));
                out += static_cast<char>(0x80 | ((e->key >> 6) & 0x3F));
                out += static_cast<char>(0x80 | (e->key & 0x3F));
                i += 4;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

host::Toolkit setup_style(const FontFiles& files) {
    Fonts& f = fonts();
    if (!f.ready) {
        auto [cond, cond_at] = first_readable_at(files.cond);
        f.files = Loaded{std::move(cond),           first_readable(files.body), first_readable(files.proportional),
                         first_readable(files.symbols), first_readable(files.mono), first_readable(files.emoji),
                         cond_at == 0};
        if (!f.files.cond.empty() && !f.files.cond_named) f.cond_metrics = face_metrics(f.files.cond);
        // Each emoji the font has, for the faces none of whose files has it.
        for (const Emoji& e : EMOJI) f.emoji_pictures.push_back(faces::emoji_picture(f.files.emoji, e.code));
        // The pictures are all that is needed of the emoji font, which is large.
        f.files.emoji = {};
        for (Face face : {Face::Cond, Face::Body, Face::Mono}) {
            const auto chain = chain_of(face);
            for (size_t i = 0; i < std::size(EMOJI); ++i) {
                if (!f.emoji_pictures[i] || chain.empty()) continue;
                // Characters beyond the glyph ranges are never baked from the files.
                const bool baked_key = EMOJI[i].key == EMOJI[i].code;
                if (baked_key && !EMOJI[i].always && std::any_of(chain.begin(), chain.end(),
                                             [&](const auto* bytes) { return faces::covers(*bytes, EMOJI[i].code); }))
                    continue;
                f.emoji_for[face].push_back(i);
            }
        }
        // The sizes of the shell: wordmark, tabs and update notice.
        for (float size : {28.0f, 19.0f, 16.0f}) f.wanted.insert({Face::Cond, tenths(size)});
        f.wanted.insert({Face::Mono, tenths(13.0f)});
        f.ready = true;
    }
    // The widget kit draws with these faces at this scale. Installed on every call: a headless
    // test context that went away took the kit's source with it.
    kit::use_style(kit::StyleSource{
        .font = [](kit::Face face, float points) { return font(face == kit::Face::cond ? Face::Cond : Face::Body, points); },
        .scale = [] { return zoom(); },
        .mark = mark,
    });
    return host::Toolkit{
        .build_fonts = build_fonts,
        .build_style = build_theme,
        .fonts_stale = [] { return fonts().stale; },
        .release_fonts = release_fonts,
    };
}

Found found() {
    const Loaded& f = fonts().files;
    const bool emoji = std::any_of(fonts().emoji_pictures.begin(), fonts().emoji_pictures.end(),
                                   [](const auto& p) { return p.has_value(); });
    return Found{!f.cond.empty(), !f.cond.empty() && f.cond_named, !f.body.empty(), !f.proportional.empty(), !f.mono.empty(),
                 emoji};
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

int mark_size(float radius, float thickness) {
    // The outer edge, the centre's move of up to a pixel and a clear pixel, on both sides.
    return 2 * static_cast<int>(std::ceil(radius + std::max(thickness, 0.0f) / 2 + 2));
}

std::vector<uint8_t> round_mark(int size, float radius, float thickness, ImVec2 centre) {
    size = std::max(size, 0);
    std::vector<uint8_t> out(static_cast<size_t>(size) * size, 0);
    constexpr int N = 8;  // samples a side
    const float outer = thickness > 0 ? radius + thickness / 2 : radius;
    const float inner = thickness > 0 ? radius - thickness / 2 : 0.0f;
    const float outer2 = outer * outer, inner2 = inner > 0 ? inner * inner : -1.0f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            int inside = 0;
            for (int j = 0; j < N; ++j) {
                const float dy = y + (j + 0.5f) / N - centre.y;
                for (int i = 0; i < N; ++i) {
                    const float dx = x + (i + 0.5f) / N - centre.x;
                    const float d2 = dx * dx + dy * dy;
                    if (d2 <= outer2 && d2 >= inner2) ++inside;
                }
            }
            out[static_cast<size_t>(y) * size + x] = static_cast<uint8_t>((inside * 255 + N * N / 2) / (N * N));
        }
    return out;
}

std::optional<kit::Mark> mark(float radius, float thickness) {
    // Marks are for dots: anything not of a dot's size is left to the caller's own drawing.
    if (!(radius > 0 && radius <= 64 && thickness >= 0 && thickness <= 64)) return std::nullopt;
    Fonts& f = fonts();
    const std::pair<int, int> key{static_cast<int>(std::lround(radius * 100)), static_cast<int>(std::lround(thickness * 100))};
    if (auto it = f.marks.find(key); it != f.marks.end()) return it->second;
    if (f.marks_wanted.insert(key).second) f.stale = true;
    return std::nullopt;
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
    // The backdrop behind a confirmation dialog darkens the window: black at 100/255. ImGui paints
    // it when the frame is rendered, from the theme, so a colour pushed around the dialog alone
    // would leave the default light grey.
    c[ImGuiCol_ModalWindowDimBg] = rgb(0, 0, 0, 100.0f / 255.0f);
    style.ScaleAllSizes(zoom);
}

}  // namespace kestrin::ui::style
