#pragma once
// The application style: the font faces "cond" (condensed bold, headings and button captions),
// "body" (ordinary text) and mono, baked at the sizes the interface asks for times the interface
// scale, and the dark theme every window draws with.
//
// Fonts are baked on demand: asking for a face at a size that is not baked yet answers the
// nearest baked size for this frame and has the atlas rebuilt before the next one.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/ui/host/host.h"
#include "core/ui/kit/kit.h"

struct ImFont;
struct ImFontAtlas;
struct ImGuiStyle;

namespace kestrin::ui::style {

enum class Face : uint8_t {
    Cond,  // the condensed face, then the proportional family as fallback
    Body,  // the proportional family: "body" when found, DejaVu Sans, a symbol fallback
    Mono,  // DejaVu Sans Mono
};

// Where the faces come from, in order of preference; a file that cannot be read is skipped. The
// first file of `cond` is the condensed face the layout's text offsets were made for; another one
// found in its place is moved to sit where that face would (cond_shift).
struct FontFiles {
    std::vector<std::string> cond;
    std::vector<std::string> body;
    std::vector<std::string> proportional;  // the default proportional family (first found)
    std::vector<std::string> symbols;        // merged behind the proportional family
    std::vector<std::string> mono;
    std::vector<std::string> emoji;          // a colour emoji font, behind the symbols
};
FontFiles system_font_files();

// A face's vertical metrics in font units (descent below the baseline is negative).
struct FaceMetrics {
    float ascent = 0;
    float descent = 0;
    float cap_height = 0;
};
// The metrics of the first face of a scalable font file; none when it is no such file.
std::optional<FaceMetrics> face_metrics(std::span<const uint8_t> font_file);

// How far (pixels, downward positive) text of a stand-in condensed face with these metrics must
// move, at a size of `pixels`, so that its capitals stand where the named face puts them. The text
// offsets of headings and captions (a quarter of the size below the anchor: 4.75 at 19 points,
// 3.75 at 15) bring the named face's capitals, which sit high in its line, to the anchor; a face
// whose capitals already sit near the middle of its line would end up a quarter of the size too
// low. ImGui gives a face of size S the line ascent − descent = S, its baseline at the ascent.
float cond_shift(const FaceMetrics& stand_in, float pixels);

// The text as the fonts can draw it: ImGui here reads characters up to U+FFFF only, so the emoji
// beyond that which the fonts carry (🟢) are written as the private-use characters they are
// baked under. Everything else stays as it is.
std::string drawable(std::string_view text);

// Installs fonts and theme: reads the font files once (later calls keep the first reading) and
// answers the toolkit hooks that bake them and scale the theme for a zoom.
host::Toolkit setup_style(const FontFiles& files = system_font_files());

// Which faces were found: "cond" and "body" (the proportional default is always there or
// replaced by ImGui's built-in font).
struct Found {
    bool cond = false;
    bool cond_named = false;  // the condensed face is the first of its list
    bool body = false;
    bool proportional = false;
    bool mono = false;
    bool emoji = false;
};
Found found();

// A face at a size in points (times the current zoom when baked). Needs setup_style first.
ImFont* font(Face face, float points);
// A round mark baked into the font atlas (kit::mark): a disc of `radius` pixels, or for a
// `thickness` above 0 a ring of that width centred on the circle. None until it is baked; asking
// for one not baked yet has the atlas rebuilt before the next frame, like a font.
std::optional<kit::Mark> mark(float radius, float thickness);
// The side of a mark's square in pixels: even, with room on every side for the outer edge, the
// centre's move of up to a pixel and a clear pixel.
int mark_size(float radius, float thickness);
// A mark's coverage (0–255) on a square of `size` × `size` pixels, row by row, its centre at
// `centre` (pixels from the square's top-left corner): each pixel's share of its area within the
// shape, sampled 8 × 8.
std::vector<uint8_t> round_mark(int size, float radius, float thickness, ImVec2 centre);

// The interface scale: the one the fonts are baked for, or a window's own while a ZoomScope lives.
float zoom();

// A window that draws at its own scale (the status overlay at its style's scale, tile overlays
// unscaled): while the scope lives, zoom() answers `zoom` and fonts are asked for at the size
// that is baked for it. Scopes nest; main thread only.
class ZoomScope {
public:
    explicit ZoomScope(float zoom);
    ~ZoomScope();
    ZoomScope(const ZoomScope&) = delete;
    ZoomScope& operator=(const ZoomScope&) = delete;

private:
    std::optional<float> previous_;
};
// A length in points as screen pixels.
inline float pt(float points) { return points * zoom(); }

// The theme at a zoom (the dark theme with the application's colours, sizes times the zoom).
void build_theme(ImGuiStyle& style, float zoom);

}  // namespace kestrin::ui::style
