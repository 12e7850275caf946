#pragma once
// The application style: the font faces "cond" (condensed bold, headings and button captions),
// "body" (ordinary text) and mono, baked at the sizes the interface asks for times the interface
// scale, and the dark theme every window draws with.
//
// Fonts are baked on demand: asking for a face at a size that is not baked yet answers the
// nearest baked size for this frame and has the atlas rebuilt before the next one.
#include <cstdint>
#include <optional>

#include "core/ui/host/host.h"

struct ImFont;
struct ImFontAtlas;
struct ImGuiStyle;

namespace kestrin::ui::style {

enum class Face : uint8_t {
    Cond,  // the condensed face, then the proportional family as fallback
    Body,  // the proportional family: "body" when found, DejaVu Sans, a symbol fallback
    Mono,  // DejaVu Sans Mono
};

// Where the faces come from, in order of preference; a file that cannot be read is skipped.
struct FontFiles {
    std::vector<std::string> cond;
    std::vector<std::string> body;
    std::vector<std::string> proportional;  // the default proportional family (first found)
    std::vector<std::string> symbols;        // merged behind the proportional family
    std::vector<std::string> mono;
};
FontFiles system_font_files();

// Installs fonts and theme: reads the font files once (later calls keep the first reading) and
// answers the toolkit hooks that bake them and scale the theme for a zoom.
host::Toolkit setup_style(const FontFiles& files = system_font_files());

// Which faces were found: "cond" and "body" (the proportional default is always there or
// replaced by ImGui's built-in font).
struct Found {
    bool cond = false;
    bool body = false;
    bool proportional = false;
    bool mono = false;
};
Found found();

// A face at a size in points (times the current zoom when baked). Needs setup_style first.
ImFont* font(Face face, float points);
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
