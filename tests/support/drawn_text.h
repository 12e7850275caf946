#pragma once
// The texts a rendered frame shows, read back from its draw lists: each glyph's quad is known by
// its texture corners among the atlas's glyphs, and glyphs that follow on at their pen's advance
// make one run, so a blank or another text starts a new run. Glyphs clipped in part are not
// known and end a run.
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "imgui.h"

namespace kestrin::test_support {

namespace drawn_text_detail {

struct Glyph {
    ImWchar code = 0;
    float x0 = 0, x1 = 0, y0 = 0, u1 = 0, v1 = 0, advance = 0;
};

inline void append_utf8(std::string& out, unsigned c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

}  // namespace drawn_text_detail

// The runs of text in `data` (a rendered frame's draw data) drawn with the fonts of `atlas`.
inline std::vector<std::string> drawn_texts(const ImDrawData& data, const ImFontAtlas& atlas) {
    using drawn_text_detail::Glyph;
    std::map<std::pair<float, float>, Glyph> glyphs;  // by the texture corner of the quad's first vertex
    for (const ImFont* font : atlas.Fonts)
        for (const ImFontGlyph& g : font->Glyphs)
            if (g.Visible) glyphs[{g.U0, g.V0}] = {static_cast<ImWchar>(g.Codepoint), g.X0, g.X1, g.Y0, g.U1, g.V1, g.AdvanceX};
    std::vector<std::string> runs;
    for (int l = 0; l < data.CmdListsCount; ++l) {
        const ImVector<ImDrawVert>& v = data.CmdLists[l]->VtxBuffer;
        std::string run;
        float next_pen = NAN, baseline = NAN;
        const auto end_run = [&] {
            if (!run.empty()) runs.push_back(std::move(run));
            run.clear();
            next_pen = NAN;
        };
        for (int i = 0; i + 3 < v.Size; ++i) {
            const auto it = glyphs.find({v[i].uv.x, v[i].uv.y});
            if (it == glyphs.end()) continue;
            const Glyph& g = it->second;
            // The corners as the font writes a glyph: top left, top right, bottom right, bottom left.
            if (v[i + 1].uv.x != g.u1 || v[i + 1].uv.y != v[i].uv.y || v[i + 2].uv.x != g.u1 || v[i + 2].uv.y != g.v1 ||
                v[i + 3].uv.x != v[i].uv.x || v[i + 3].uv.y != g.v1) {
                continue;
            }
            const float scale = g.x1 > g.x0 ? (v[i + 1].pos.x - v[i].pos.x) / (g.x1 - g.x0) : 1.0f;
            const float pen = v[i].pos.x - g.x0 * scale, line = v[i].pos.y - g.y0 * scale;
            if (!(std::fabs(pen - next_pen) < 0.5f && std::fabs(line - baseline) < 0.5f)) end_run();
            drawn_text_detail::append_utf8(run, g.code);
            next_pen = pen + g.advance * scale;
            baseline = line;
            i += 3;
        }
        end_run();
    }
    return runs;
}

}  // namespace kestrin::test_support
