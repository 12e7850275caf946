#pragma once
// Paints what ImGui drew in a headless context the way the OpenGL back-end does — triangles with
// colours interpolated, the font texture sampled linearly, blended "source alpha over" — for the
// pixels of a small area, so a test can read the colour a pixel gets on screen.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "imgui.h"

namespace kestrin::test_support {

// Straight RGBA, 0–255 (rounded from the blended floats).
using Rgba = std::array<int, 4>;

class Raster {
public:
    // The area [x0, x1) × [y0, y1) in pixels, cleared to `clear` (RGBA 0–255).
    Raster(int x0, int y0, int x1, int y1, Rgba clear = {0, 0, 0, 0}) : x0_(x0), y0_(y0), w_(x1 - x0), h_(y1 - y0) {
        px_.assign(static_cast<size_t>(w_) * h_, {clear[0] / 255.0f, clear[1] / 255.0f, clear[2] / 255.0f, clear[3] / 255.0f});
    }

    // Paints the current context's last rendered frame; `texture` is the font atlas as RGBA.
    void paint(const ImDrawData* data, const unsigned char* texture, int tex_w, int tex_h) {
        for (int l = 0; l < data->CmdListsCount; ++l) {
            const ImDrawList* list = data->CmdLists[l];
            for (const ImDrawCmd& cmd : list->CmdBuffer) {
                if (cmd.UserCallback) continue;
                for (unsigned i = 0; i < cmd.ElemCount; i += 3) {
                    const ImDrawIdx* idx = list->IdxBuffer.Data + cmd.IdxOffset + i;
                    triangle(list->VtxBuffer[cmd.VtxOffset + idx[0]], list->VtxBuffer[cmd.VtxOffset + idx[1]],
                             list->VtxBuffer[cmd.VtxOffset + idx[2]], cmd.ClipRect, texture, tex_w, tex_h);
                }
            }
        }
    }

    Rgba at(int x, int y) const {
        const auto& p = px_[static_cast<size_t>(y - y0_) * w_ + (x - x0_)];
        return {static_cast<int>(std::lround(p[0] * 255)), static_cast<int>(std::lround(p[1] * 255)),
                static_cast<int>(std::lround(p[2] * 255)), static_cast<int>(std::lround(p[3] * 255))};
    }

private:
    using F4 = std::array<float, 4>;

    static float edge(ImVec2 a, ImVec2 b, ImVec2 p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }
    // The top-left rule: a pixel centre on an edge shared by two triangles is painted once.
    static bool top_left(ImVec2 a, ImVec2 b, bool clockwise) {
        const ImVec2 d(b.x - a.x, b.y - a.y);
        const bool top = d.y == 0 && (clockwise ? d.x > 0 : d.x < 0);
        const bool left = clockwise ? d.y < 0 : d.y > 0;
        return top || left;
    }

    static F4 sample(const unsigned char* tex, int w, int h, float u, float v) {
        // GL_LINEAR with clamping at the border, texel centres at half-texel offsets.
        const float x = u * w - 0.5f, y = v * h - 0.5f;
        const int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
        const float fx = x - xi, fy = y - yi;
        F4 out{0, 0, 0, 0};
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx) {
                const int sx = std::clamp(xi + dx, 0, w - 1), sy = std::clamp(yi + dy, 0, h - 1);
                const float wgt = (dx ? fx : 1 - fx) * (dy ? fy : 1 - fy);
                const unsigned char* t = tex + (static_cast<size_t>(sy) * w + sx) * 4;
                for (int c = 0; c < 4; ++c) out[c] += wgt * t[c] / 255.0f;
            }
        return out;
    }

    void triangle(const ImDrawVert& a, const ImDrawVert& b, const ImDrawVert& c, const ImVec4& clip,
                  const unsigned char* tex, int tw, int th) {
        const float area = edge(a.pos, b.pos, c.pos);
        if (area == 0) return;
        const bool cw = area > 0;  // y grows downward
        const int xs = std::max<int>(x0_, static_cast<int>(std::floor(std::max(std::min({a.pos.x, b.pos.x, c.pos.x}), clip.x))));
        const int xe = std::min<int>(x0_ + w_, static_cast<int>(std::ceil(std::min(std::max({a.pos.x, b.pos.x, c.pos.x}), clip.z))));
        const int ys = std::max<int>(y0_, static_cast<int>(std::floor(std::max(std::min({a.pos.y, b.pos.y, c.pos.y}), clip.y))));
        const int ye = std::min<int>(y0_ + h_, static_cast<int>(std::ceil(std::min(std::max({a.pos.y, b.pos.y, c.pos.y}), clip.w))));
        for (int y = ys; y < ye; ++y)
            for (int x = xs; x < xe; ++x) {
                const ImVec2 p(x + 0.5f, y + 0.5f);
                if (p.x < clip.x || p.x >= clip.z || p.y < clip.y || p.y >= clip.w) continue;
                float w0 = edge(b.pos, c.pos, p), w1 = edge(c.pos, a.pos, p), w2 = edge(a.pos, b.pos, p);
                if (!cw) w0 = -w0, w1 = -w1, w2 = -w2;
                auto inside = [&](float e, ImVec2 from, ImVec2 to) { return e > 0 || (e == 0 && top_left(from, to, cw)); };
                if (!inside(w0, b.pos, c.pos) || !inside(w1, c.pos, a.pos) || !inside(w2, a.pos, b.pos)) continue;
                const float s = std::fabs(area);
                const float l0 = w0 / s, l1 = w1 / s, l2 = w2 / s;
                const float u = l0 * a.uv.x + l1 * b.uv.x + l2 * c.uv.x, v = l0 * a.uv.y + l1 * b.uv.y + l2 * c.uv.y;
                const F4 t = sample(tex, tw, th, u, v);
                F4 src;
                for (int k = 0; k < 4; ++k) {
                    const float ca = ((a.col >> (8 * k)) & 0xFF) / 255.0f, cb = ((b.col >> (8 * k)) & 0xFF) / 255.0f,
                                cc = ((c.col >> (8 * k)) & 0xFF) / 255.0f;
                    src[k] = (l0 * ca + l1 * cb + l2 * cc) * t[k];
                }
                auto& d = px_[static_cast<size_t>(y - y0_) * w_ + (x - x0_)];
                // The back-end's blending: colour by source alpha, alpha added over.
                for (int k = 0; k < 3; ++k) d[k] = src[k] * src[3] + d[k] * (1 - src[3]);
                d[3] = src[3] + d[3] * (1 - src[3]);
            }
    }

    int x0_, y0_, w_, h_;
    std::vector<F4> px_;
};

}  // namespace kestrin::test_support
