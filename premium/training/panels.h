#pragma once
// The training page's panels, as the page draws them: its own files only. Rectangles are pixels
// of the current window; the pure rules of training.h work in points.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ui/kit/kit.h"
#include "imgui.h"
#include "premium/training/training.h"

namespace premium::training {

// Where each enabled button of the last frame stood, by its English caption (pixels of the window).
using Controls = std::map<std::string, Rect, std::less<>>;

// What every panel draws with.
struct Frame {
    const runner::Training& training;
    units::Distance unit;
    Controls& controls;
};

// The panel style every panel content applies first; undone when the scope ends.
class PanelStyle {
public:
    PanelStyle();
    ~PanelStyle();
    PanelStyle(const PanelStyle&) = delete;
    PanelStyle& operator=(const PanelStyle&) = delete;
};

// The panel frame: the kit's titled card (fill, border, icon, spaced title, rule, content area).
void panel(const Rect& rect, std::string_view title, uint8_t icon, const std::function<void()>& content);

// A single-line label in a face, size (points) and colour.
void label(std::string_view text, float points, ImU32 colour, kestrin::ui::kit::Face face = kestrin::ui::kit::Face::body);
// A quiet note ("Loading…"), translated.
void hint(std::string_view english);
// "The session can't be saved.", translated, in amber.
void not_saved_note();

// A kit button at a rectangle, recorded under its English caption while enabled; true when clicked.
bool button(Frame& frame, const Rect& rect, const Button& b);

// Points and pixels.
Rect to_points(const Rect& pixels);
Rect to_pixels(const Rect& points);
inline ImVec2 im(Vec2 v) { return {v.x, v.y}; }

inline constexpr ImU32 GREEN = kestrin::ui::kit::rgb(61, 220, 106);
inline constexpr ImU32 AMBER = kestrin::ui::kit::rgb(242, 179, 61);

// The panels. `body` is the page's body rectangle.
void start_panel(Frame& frame, const Rect& rect, const runner::View& view,
                 const std::optional<std::vector<bag::Club>>& clubs, float& shots_per_club, bool& start_pressed);
void finished_panel(Frame& frame, const Rect& rect);
void running_panel(Frame& frame, const Rect& body, const runner::View& view, const runner::SessionView& session);
void result_panel(Frame& frame, const Rect& body, const runner::Report& report);

}  // namespace premium::training
