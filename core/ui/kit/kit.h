#pragma once
// The widget kit: the few immediate-mode widgets every page, overlay and training view builds
// from, so the application has one look. Widgets lay themselves out in the current ImGui window,
// paint with its draw list and answer this frame's interaction. Main thread only.
//
// Sizes are given in points (the application's logical units); the kit multiplies them by the
// interface scale. What a widget computes — layout, texts, stepper and segmented rules, dialog
// results, the switch's animation — is a pure function below, tested without a window; the
// drawing functions only paint it.
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "imgui.h"

namespace kestrin::ui::kit {

// ---------------------------------------------------------------------------------------------
// Style seam: faces and interface scale

enum class Face : std::uint8_t { cond, body };

// A round mark painted in advance into the font atlas, white with smoothed edges, to be drawn as
// one textured square of `size` pixels around its point and tinted by the vertex colour: a chart
// of thousands of dots then costs four vertices a disc instead of a polygon's dozens. It is
// painted for each quarter-pixel place of its centre, so the square always lies on whole pixels
// and each pixel of the screen shows one pixel of the texture as it was painted.
struct Mark {
    static constexpr int STEPS = 4;  // places within a pixel, on each axis
    float size = 0;                  // pixels, even
    // The square's corners in the font texture (u0, v0, u1, v1) for a centre at (x, y) / STEPS
    // of a pixel from the square's middle: [y · STEPS + x].
    std::array<ImVec4, STEPS * STEPS> uv{};
};

// Where the kit takes its fonts, the interface scale and its marks from. The application style
// installs it once; without it the kit draws with the current font at scale 1 and has no marks.
struct StyleSource {
    ImFont* (*font)(Face face, float points) = nullptr;
    float (*scale)() = nullptr;
    std::optional<Mark> (*mark)(float radius, float thickness) = nullptr;
};
void use_style(StyleSource source);

// The interface scale, and a length in points as pixels.
float scale();
inline float pt(float points) { return points * scale(); }
// A face at a size in points.
ImFont* font(Face face, float points);

// A filled disc of `radius` pixels (thickness 0) or a ring, a stroke of `thickness` pixels centred
// on that circle. None until the atlas holds it: asking has it baked before the next frame, and
// a style source without marks never has any.
std::optional<Mark> mark(float radius, float thickness);
// Where a mark for a point is painted: the point moved to the nearest quarter pixel, as the pixel
// corner the middle of the mark's square lies on and the quarter steps from there to the centre.
struct MarkPlace {
    ImVec2 pixel;
    uint8_t step_x = 0, step_y = 0;
    ImVec2 centre() const {
        return ImVec2(pixel.x + static_cast<float>(step_x) / Mark::STEPS, pixel.y + static_cast<float>(step_y) / Mark::STEPS);
    }
};
// None for a point that is not a number or lies millions of pixels away.
std::optional<MarkPlace> mark_place(ImVec2 at);
// Adds the square of a mark placed there to the draw list, whose vertices and indices the caller
// has reserved (ImDrawList::PrimReserve: four vertices, six indices).
inline void prim_mark(ImDrawList* dl, const Mark& m, const MarkPlace& at, ImU32 colour) {
    const ImVec4& uv = m.uv[static_cast<size_t>(at.step_y * Mark::STEPS + at.step_x)];
    const float h = m.size / 2;
    dl->PrimRectUV(ImVec2(at.pixel.x - h, at.pixel.y - h), ImVec2(at.pixel.x + h, at.pixel.y + h), ImVec2(uv.x, uv.y),
                   ImVec2(uv.z, uv.w), colour);
}

// ---------------------------------------------------------------------------------------------
// Palette (straight RGBA, as ImGui keeps colours)

constexpr ImU32 rgb(int r, int g, int b, int a = 255) { return IM_COL32(r, g, b, a); }

inline constexpr ImU32 PAGE_BG = rgb(11, 18, 32);
inline constexpr ImU32 WINDOW_BG = rgb(16, 26, 45);
inline constexpr ImU32 CARD_FILL = rgb(22, 33, 58);
inline constexpr ImU32 CARD_LINE = rgb(34, 49, 79);
inline constexpr ImU32 FIELD_LINE = rgb(43, 61, 99);
inline constexpr ImU32 HOVER_FILL = rgb(29, 43, 74);
inline constexpr ImU32 ACCENT = rgb(61, 111, 230);
inline constexpr ImU32 ACCENT_HOVER = rgb(82, 129, 240);
inline constexpr ImU32 SECONDARY_BODY = rgb(34, 51, 90);
inline constexpr ImU32 SECONDARY_BODY_HOVER = rgb(42, 63, 108);
inline constexpr ImU32 SECONDARY_LINE = rgb(61, 85, 133);
inline constexpr ImU32 SHADOW = rgb(6, 11, 22);
inline constexpr ImU32 ICON_BLUE = rgb(127, 166, 255);
inline constexpr ImU32 LABEL_TEXT = rgb(159, 176, 208);
inline constexpr ImU32 TEXT = rgb(214, 222, 238);
inline constexpr ImU32 DIM_TEXT = rgb(127, 143, 176);
inline constexpr ImU32 WHITE = rgb(255, 255, 255);

// Disabled controls are drawn at this opacity.
inline constexpr float DISABLED = 0.45f;

// The colour at k times its opacity (k × every premultiplied channel), alpha rounded.
ImU32 fade(ImU32 colour, float k);

// ---------------------------------------------------------------------------------------------
// Small drawing helpers, written once

// Outline of a theme widget by state: hovered or pressed in accent blue, else the card line.
ImU32 outline_for(bool hovered, bool active);

// Rectangle stroke kept inside the edge (the stroke's outer side on the rectangle), on the pixel
// grid: edges rounded to whole pixels, the width whole pixels (at least one).
void stroke_inside(ImDrawList* dl, ImVec2 min, ImVec2 max, float rounding, ImU32 colour, float thickness,
                   ImDrawFlags corners = 0);
// A line from a to b whose width is centred on it; a level or upright one covers whole pixels,
// its width rounded to whole pixels (at least one), so a one-point line is one crisp row.
void crisp_line(ImDrawList* dl, ImVec2 a, ImVec2 b, ImU32 colour, float thickness);

// The spacing of marks (stripes, gridlines, ticks, dashes) meant to lie `step` apart along
// `span`: `step`, or where more than `most` would fit, the least of 2, 5, 10, 20, 50, … times it
// that keeps to `most`, so that a range made absurd by an outside figure is drawn with a bounded
// count. `step` when the span is not a finite number: callers bound such spans themselves.
double mark_step(double step, double span, double most);

// Dashes along a path of points, the pattern running on across its corners (a dash that runs over
// a corner is cut there, so it follows the line): pairs of segment ends. Dash and gap lengths are
// in pixels, both lengthened alike where the path would take more than MOST_DASHES; segments that
// are not finite are left out.
inline constexpr double MOST_DASHES = 2000;
std::vector<std::pair<ImVec2, ImVec2>> dashes(std::span<const ImVec2> points, float dash, float gap);
// The same along a line from a to b.
std::vector<std::pair<ImVec2, ImVec2>> dashes(ImVec2 a, ImVec2 b, float dash, float gap);
void draw_dashed(ImDrawList* dl, ImVec2 a, ImVec2 b, ImU32 colour, float thickness, float dash, float gap);

// `text` as it fits on one line `width` pixels wide in `font` at `size` pixels: whole, else
// shortened with "…" (empty when not even "…" fits). Cells that show outside text (a club's
// name, a code) in a column draw it through this, so it never runs into the next column.
std::string fit_text(ImFont* font, float size, std::string_view text, float width);
// Draws `text` fitted to `width` (see fit_text) with its top-left corner at `at`; the whole text
// becomes the hover text of [at, at + (width, line height)] when it was shortened.
void draw_fitted(ImDrawList* dl, ImFont* font, float size, ImVec2 at, ImU32 colour, std::string_view text, float width);

// One line of text as ImGui lays it out in a font at `size` pixels: its size, and its width.
ImVec2 text_size(ImFont* font, float size, std::string_view text);
inline float text_width(ImFont* font, float size, std::string_view text) { return text_size(font, size, text).x; }
// The width in points of a text laid out in a face at a size in points.
float text_points(std::string_view text, float points, Face face = Face::body);

// Text with extra space between letters (pixels); its width, and painting it.
float spaced_width(ImFont* font, float size, std::string_view text, float spacing);
void draw_spaced(ImDrawList* dl, ImFont* font, float size, ImVec2 pos, ImU32 colour, std::string_view text,
                 float spacing);

// Splits text into lines no wider than `width` at spaces (a word longer than the width gets a
// line of its own); explicit newlines always break.
std::vector<std::string> wrap_lines(std::string_view text, float width,
                                    const std::function<float(std::string_view)>& measure);
// A paragraph with its own line height (pixels); returns its height.
float draw_paragraph(ImDrawList* dl, ImFont* font, float size, ImVec2 pos, float width, float line_height,
                     ImU32 colour, std::string_view text);

// A row laid out from the right: each `take` returns the left edge of a piece of that width
// and moves on by the width and the gap.
struct RightToLeft {
    float right = 0;
    float gap = 0;
    float take(float width) {
        right -= width;
        float left = right;
        right -= gap;
        return left;
    }
};

// The switch's knob: t moves toward 1 (on) or 0 (off) by dt / duration, clamped.
inline constexpr float TOGGLE_ANIMATION = 0.1f;  // seconds
float animate_toward(float t, bool on, float dt, float duration = TOGGLE_ANIMATION);

// Text centred vertically on y (the font's line box centred, as a label's anchor).
void draw_text_centred_y(ImDrawList* dl, ImFont* font, float size, ImVec2 left_centre, ImU32 colour,
                         std::string_view text);

// ---------------------------------------------------------------------------------------------
// Pure rules (points or pixels as stated; z is the interface scale)

// Main button. Colours by kind and state; content placed as one group centred in the body.
struct ButtonLook {
    ImU32 fill, outline, text, icon, highlight;
    bool shadow;
    float body_dy;  // the body sinks while pressed
};
ButtonLook button_look(bool primary, bool enabled, bool hovered, bool pressed, float z);
struct ButtonContent {
    float icon_x;     // centre of the icon
    float caption_x;  // left edge of the caption
};
ButtonContent button_content(float body_centre_x, float caption_width, std::uint8_t icon, float z);

// Knob centre x of the switch at animation progress t.
float knob_x(float left, float t, float z);

// Stepper: one step down (-1) or up (+1), rounded to hundredths half away from zero, then
// clamped; and the value's text, in whole numbers when the step is whole ("10 shots", "5 m"),
// else with two decimals ("2.10 m").
float stepper_step(float value, float step, int direction, float min, float max);
std::string stepper_text(float value, std::string_view suffix, float step);
// A text as drawn and its size in pixels.
struct FittedText {
    std::string text;
    float size = 0;
};
// The stepper's value between its buttons (140 less 2 × 36 points): at 14 points, or smaller
// (down to 10) when it is too wide for them, then shortened.
FittedText stepper_value(float z, float value, std::string_view suffix, float step);

// Segmented choice: the width of each segment (pixels) from the widest label (pixels).
float segment_width(std::optional<float> widest_label, float z);
enum class Corners : std::uint8_t { none, all, left, right };
// Which corners of the selected face are rounded.
Corners segment_corners(std::size_t index, std::size_t count);
// Whether a separator is drawn at the left edge of segment `index`.
bool segment_separator(std::size_t index, std::optional<std::size_t> selected);
// Whether an interface scale fits the room (automatic counts as 1); always with no room.
bool scale_fits(std::optional<float> scale, std::optional<ImVec2> room);

// Confirmation dialog results.
inline constexpr std::uint8_t CONFIRM_CANCELLED = 0;
inline constexpr std::uint8_t CONFIRMED = 1;
inline constexpr std::uint8_t CONFIRM_OPEN = 2;
struct DialogEvents {
    bool confirm_clicked = false;
    bool cancel_clicked = false;
    bool escape = false;          // Escape while this is the topmost modal
    bool backdrop_clicked = false;
};
std::uint8_t confirm_result(const DialogEvents& e);

// Card layout (pixels) in a rectangle.
struct CardLayout {
    ImVec2 icon_centre;
    ImVec2 title_left_centre;
    ImVec2 separator_a, separator_b;
    ImVec2 content_min, content_max;
};
CardLayout card_layout(ImVec2 min, ImVec2 max, float z);

// Icons as shapes (pixels), so they are tested without a window.
struct IconShape {
    enum Kind : std::uint8_t { polyline, closed_polyline, filled_polygon, circle, filled_circle, rect, filled_rect };
    Kind kind;
    std::vector<ImVec2> points;  // polylines and polygons; rect min and max
    float radius = 0;            // circles; rounding of rects
};
std::vector<IconShape> icon_shapes(std::uint8_t icon, ImVec2 centre, float z);
// An open arc of 17 points, angles in degrees.
std::vector<ImVec2> arc(ImVec2 centre, float radius, float from_deg, float to_deg);

// ---------------------------------------------------------------------------------------------
// Accessibility
//
// Dear ImGui 1.86 has no interface for assistive technology. Widgets that must be reachable by it
// report their role, label and place here; each ImGui context keeps the reports of its last
// complete frame for whatever reads them (a platform bridge, the driven tests). Main thread only.

struct AccessNode {
    std::string role;  // "button", "tab", "menu item", "text field", …
    std::string label;
    ImVec2 min, max;  // pixels of the window
    // What of the window could show it: the clip rectangle it was drawn under. A control that is
    // cut (a row below its card's edge, a button past its panel's) lies partly outside it.
    ImVec2 clip_min, clip_max;
};
// Reports the last item drawn under this role and label.
void report_access(std::string_view role, std::string_view label);
// The reports of the current context's last complete frame (empty when that frame made none).
std::vector<AccessNode> access_nodes();

// ---------------------------------------------------------------------------------------------
// Basic widgets

// Left label of a settings row: 92 points wide, `height` points tall.
void setting_label(std::string_view text, float height);
// Read-only value box `width` points wide (pixels when already scaled: pass points).
void labelled_row(std::string_view text, float width);
// The theme's button with a 13-point caption, at least 34 points tall; true when clicked.
bool secondary_button(std::string_view text, bool enabled);
// The main button in `min`–`max` (pixels, allocated by the caller). True on the click frame;
// never when disabled, which shows `tooltip` on hover instead.
bool button(ImVec2 min, ImVec2 max, std::string_view text, std::uint8_t icon, bool primary, bool enabled,
            std::string_view tooltip);
// A switch with its label; flips `value` on a click and answers true on that frame. With
// `max_width` (pixels) the whole switch keeps within it, its label shortened when it must be.
bool toggle(bool& value, std::string_view text, float max_width = 0);

// An id scope named after outside text (a club code, a name): every byte counts, so "A###B" and
// "C###B" stay apart (ImGui's own string ids start afresh after "###"). Pop it with ImGui::PopID.
void push_text_id(std::string_view text);

// ImGui's Checkbox with `text` drawn as text beside the box (see selectable_text); a click on the
// text flips it too. True when it flipped.
bool checkbox_text(std::string_view text, bool& value);
// ImGui's Button sized to `text` and showing it as it is (see selectable_text). True when clicked.
bool button_text(std::string_view text);

// A hover text, wrapped at 420 points (narrower when the window is), so a long one (a status, an
// error) never runs past the window's edge. Drawn as text: "%" or "##" in it show as they are.
void tooltip(std::string_view text);

// ImGui's Selectable showing `text` as it is: the widget's id is its own (push an id per row),
// and the text is drawn as text, so "##" or "%" in it (a club code, a session's name) neither
// ends it nor formats it. In the current font and text colour, aligned as the style's
// SelectableTextAlign; `size` as Selectable's (0: the text's). True when clicked.
bool selectable_text(std::string_view text, bool selected, ImVec2 size = ImVec2(0, 0));
// ImGui's BeginCombo with `preview` drawn as text (see selectable_text); `id` is the widget's own.
bool begin_combo_text(const char* id, std::string_view preview, ImGuiComboFlags flags = 0);

// The one-line text field every page uses, editing `text` as the player types (true in the frame
// the text changed); `name` is what assistive technology is told it is, `hint` shows grey while
// it is empty, its width is the next item width. Escape leaves the field with the text as typed:
// ImGui's own field would put back what it held when entered, and that would be kept over what
// was typed. With `max_chars` an insertion (typed or pasted) that would make the text longer than
// that many characters is refused whole, so nothing after the cursor is ever pushed out; a text
// already longer (written by hand in a file) is kept whole and may only get shorter.
bool text_field(const char* id, std::string& text, std::string_view name, std::string_view hint = {},
                std::optional<std::size_t> max_chars = std::nullopt);

// ---------------------------------------------------------------------------------------------
// Composite widgets

// Modal confirmation; call every frame while wanted. 1 confirmed, 0 cancelled or dismissed
// (that frame), 2 still open.
std::uint8_t confirm(std::string_view id, std::string_view title, std::string_view text,
                     std::string_view confirm_label);

// A modal dialog in the card look (page dimmed, card fill, 1-point border, inner margin 20),
// centred on the main window, `width` points wide outside with corners of `rounding` points. Call
// every frame while it is wanted (the first call opens it). True while it is open: draw the
// content in the style as it was, then call end_modal.
bool begin_modal(const char* id, float width, float rounding);
// Closes the dialog when `close` or when the user dismissed it (Escape while it is the topmost
// dialog, or a click beside it), and ends it. True when the user dismissed it.
bool end_modal(bool close);

// − value + control of 140 × 34 points; true on the frame the value changed.
bool stepper(float& value, std::pair<float, float> range, std::string_view suffix, float step);

// A row of equal segments over labels; answers the index clicked this frame (only when it was
// not the selected one). `available` marks segments that can be chosen (empty: all), the
// others show `hint` on hover.
std::optional<std::size_t> segmented_row(std::span<const std::string> labels, std::optional<std::size_t> selected,
                                         std::span<const bool> available = {}, std::string_view hint = {});

// Segmented choice over (value, label) options; true on the frame the value changed.
template <class T>
bool segmented(T& value, std::span<const std::pair<T, std::string>> options) {
    std::vector<std::string> labels;
    std::optional<std::size_t> selected;
    for (std::size_t i = 0; i < options.size(); ++i) {
        labels.push_back(options[i].second);
        if (!selected && options[i].first == value) selected = i;
    }
    auto clicked = segmented_row(labels, selected);
    if (!clicked || options[*clicked].first == value) return false;
    value = options[*clicked].first;
    return true;
}

// The interface-scale choice: options that do not fit `room` (points) are dimmed, cannot be
// chosen and show `hint`.
bool segmented_scale(std::optional<float>& value, std::span<const std::pair<std::optional<float>, std::string>> options,
                     std::optional<ImVec2> room, std::string_view hint);

// A titled card in `min`–`max` (pixels) running `content` in a child area inside it. The child
// area is named after the title, or after `id` when one is given (a title that changes as the
// user types would make a new area each time). Content taller than the card scrolls in it.
// Answers the card's height (pixels) that shows its content whole, for a layout that sizes the
// card to it in the next frame.
float card(ImVec2 min, ImVec2 max, std::string_view title, std::uint8_t icon, const std::function<void()>& content,
           std::string_view id = {});

// One icon kind (0 none, 1 clock, 2 play, 3 monitor, 4 eye, 5 signal, 6 bell, 7 window, 8+ list).
void draw_icon(ImDrawList* dl, std::uint8_t icon, ImU32 colour, ImVec2 centre);

}  // namespace kestrin::ui::kit
