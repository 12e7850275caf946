#pragma once
// The gapping-session overlay: a small card over the simulator that tells the player which club
// to hit, how far into its shots they are, the median carry of that club so far and what became
// of the last shot. It is an overlay kind: the overlay windows ask it for its size each frame and
// let it draw into its window; it shows while a session runs (and its entry is not off) and
// never sends a command. The training page switches it on and remembers its place through
// `apply`.
//
// What a frame shows is a pure function of the runner's view (`view`), tested without a window;
// the kind only paints it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "core/settings/settings.h"
#include "core/ui/overlay/extension.h"
#include "core/ui/overlay/overlay.h"
#include "premium/session/runner.h"
#include "premium/units/units.h"

namespace premium::session::overlay {

using kestrin::settings::OverlayPos;
using kestrin::ui::overlay::Measure;
using kestrin::ui::overlay::Rect;
using kestrin::ui::overlay::Vec2;

// The colour of a status line's dot.
enum class Tone : uint8_t { Good, Warn, Muted };

// The big line of the card.
struct Headline {
    enum class Kind : uint8_t {
        Asked,    // "I7 · 3/10": the asked club, its counted shots, the shots per club
        Next,     // "I6 NEXT": the club that has just become the asked one
        AllDone,  // every club done or skipped
    };
    Kind kind = Kind::AllDone;
    std::string club;
    uint32_t count = 0;
    uint32_t n = 0;
    bool operator==(const Headline&) const = default;
};

// What one frame of the card shows.
struct Figure {
    std::string median;                                 // "152 m", or "–" without a carry
    std::optional<std::string> position;                // "club 2 of 8"; none when no club is asked
    std::optional<std::pair<Tone, std::string>> line;  // the status line under the card
    Headline headline;
    float progress = 1;  // 0 to 1
    bool operator==(const Figure&) const = default;

    // The headline's text: "I7 · 3/10", the translated "{club} NEXT" filled, or the translated
    // "All clubs done".
    std::string text() const;
};

// None while no session runs, and while the hub has not loaded the stored history (the session's
// counts are not known yet). Texts are translated when made; carries in the view are metres.
std::optional<Figure> view(const runner::View& view, const units::Distance& unit);

// The card's size in points: 300 × 108, or with a status line 300 × (126 + the larger of 16 and
// the line's height wrapped at 256 points in 13-point body text, 15 points a line). None without
// a figure.
std::optional<Vec2> size(const std::optional<Figure>& figure, const Measure& measure);
inline constexpr float WIDTH = 300;
inline constexpr float LINE_WRAP = 256;
inline constexpr float LINE_HEIGHT = 15;

// The headline's size: 40, or smaller so that a headline `width` points wide at 40 fits the
// room left of the median (its left edge `median_left`) and at least 80 points left of `right`;
// the room never drops below 40 points. `left` is where the headline starts.
float headline_size(float width, float left, float right, float median_left);

// The position kept under "last_pos" in the entry's own values: a position's name, or an object
// with a single key that names one (the settings' own way of writing it); anything else is none.
std::optional<OverlayPos> last_pos(const kestrin::settings::Extra& values);

// Shows the overlay (pos none) or remembers where it stands (pos given), then keeps the change in
// the current arrangement. Showing: an entry at off goes to its last_pos, or top right; an entry
// shown elsewhere stays; without an entry one is added at top right. Remembering: the entry's
// "last_pos" becomes the position's name; without an entry nothing is stored.
void apply(std::optional<OverlayPos> pos, kestrin::settings::Settings& settings);

// The overlay kind. Made once by the module entry and never freed: the overlay registry and the
// training page both refer to it. Main thread only.
class GappingOverlay final : public kestrin::ui::overlay::extension::OverlayKind {
public:
    explicit GappingOverlay(runner::Watch watch, bool metres) : watch_(std::move(watch)), metres(metres) {}

    std::string_view id() const override;
    std::string_view name() const override;
    std::string_view short_label() const override;
    // Hands the runner the interface's repaint first, then measures the figure of the view.
    std::optional<Vec2> size() override;
    void ui(const Rect& content) override;

    units::Distance unit() const { return units::Distance::of(metres); }

private:
    runner::Watch watch_;

public:
    // Distances in metres (else yards); the training page sets it every frame from the settings.
    bool metres = true;
};

// Paints a figure into a content rectangle (pixels of the current window).
void paint(const Figure& figure, const Rect& content);

}  // namespace premium::session::overlay
