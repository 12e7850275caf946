// Painting and interaction of the kit's widgets over ImGui; the rules they follow are in
// rules.cpp.
// ImGui's vector operators, for the widget geometry below.
#define IMGUI_DEFINE_MATH_OPERATORS
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "core/i18n/i18n.h"
#include "core/text/unicode.h"
#include "core/ui/kit/kit.h"
#include "imgui_internal.h"

namespace kestrin::ui::kit {

// ---------------------------------------------------------------------------------------------
// Style seam

namespace {
// Shared by the whole kit and read anew at each call, so a changed source shows the next time a
// widget runs. Any of its callbacks may be unset: the scale is then 1, the font is ImGui's current
// one and there is no mark.
StyleSource style_source;
}

// Replaces the whole source; callbacks left unset in the new one do not carry over from the old.
void use_style(StyleSource source) { style_source = source; }

float scale() { return style_source.scale ? style_source.scale() : 1.0f; }

ImFont* font(Face face, float points) {
    if (style_source.font)
        if (ImFont* f = style_source.font(face, points)) return f;
    // Reached when there is no font callback or it answers null. What comes back then depends on
    // the font pushed at the time, so callers get a font to draw with in either case.
    return ImGui::GetFont();
}

std::optional<Mark> mark(float radius, float thickness) {
    return style_source.mark ? style_source.mark(radius, thickness) : std::nullopt;
}

namespace {

// A coordinate in whole quarters of a pixel, split into the pixel and the quarter within it.
std::optional<std::pair<float, uint8_t>> quarter(float v) {
    // Adding a half before rounding down picks the nearest step. With four steps to a pixel, 2.3
    // becomes 9.7, then 9, which is pixel 2 and quarter 1.
    const float q = v * Mark::STEPS + 0.5f;
    // Written so that NaN fails as well; converting such a value to an integer below would be
    // undefined.
    if (!(std::abs(q) < 1e9f)) return std::nullopt;
    // The cast cuts towards zero, which for a negative value is upwards, so the next line steps
    // back down.
    auto whole = static_cast<int64_t>(q);
    if (static_cast<float>(whole) > q) --whole;  // towards −∞
    // Integer division also cuts towards zero, so negatives are rounded down by hand. That keeps
    // the remainder from 0 to STEPS - 1: -0.3 becomes step -1, which is pixel -1 and quarter 3, or
    // -0.25.
    const int64_t pixel = whole >= 0 ? whole / Mark::STEPS : -((-whole + Mark::STEPS - 1) / Mark::STEPS);
    return std::pair{static_cast<float>(pixel), static_cast<uint8_t>(whole - pixel * Mark::STEPS)};
}

}  // namespace

std::optional<MarkPlace> mark_place(ImVec2 at) {
    const auto x = quarter(at.x), y = quarter(at.y);
    // One unusable coordinate is enough to leave the mark without a place.
    if (!x || !y) return std::nullopt;
    return MarkPlace{ImVec2(x->first, y->first), x->second, y->second};
}

namespace {

// Calls `each` with every whole UTF-8 character of `text` in turn, stopping where the bytes break.
template <class F>
void for_each_char(std::string_view text, F each) {
    const char* s = text.data();
    const char* end = s + text.size();
    while (s < end) {
        unsigned c = 0;
        int n = ImTextCharFromUtf8(&c, s, end);
        // Without this stop, a character of no length would keep the loop on the same byte for
        // ever.
        if (n <= 0) break;
        each(std::string_view(s, static_cast<std::size_t>(n)));
        s += n;
    }
}

void hand_when(bool hovered) {
    // ImGui resets the cursor shape every frame, so a widget has to ask for it again for as long
    // as it is hovered.
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
}

// Allocates a box of points in the layout, sensing hover only; answers its rectangle.
ImRect allocate(float w, float h) {
    ImGuiWindow* win = ImGui::GetCurrentWindow();
    // Taken before ItemSize, which moves the layout cursor past the box. The item's id is 0, so it
    // can be hovered but not activated, and IsItemHovered right after this call refers to it.
    ImRect bb(win->DC.CursorPos, win->DC.CursorPos + ImVec2(w, h));
    ImGui::ItemSize(bb);
    ImGui::ItemAdd(bb, 0);
    return bb;
}

// The rounded box under value fields: page fill with a field outline inside the edge.
void field_box(ImDrawList* dl, const ImRect& bb) {
    float z = scale();
    dl->AddRectFilled(bb.Min, bb.Max, PAGE_BG, 5 * z);
    stroke_inside(dl, bb.Min, bb.Max, 5 * z, FIELD_LINE, 1 * z);
}

ImDrawFlags corner_flags(Corners c) {
    switch (c) {
        case Corners::all: return ImDrawFlags_RoundCornersAll;
        case Corners::left: return ImDrawFlags_RoundCornersLeft;
        case Corners::right: return ImDrawFlags_RoundCornersRight;
        case Corners::none: break;
    }
    // Spelled out because ImGui reads flags of zero as rounding every corner.
    return ImDrawFlags_RoundCornersNone;
}

void draw_centred(ImDrawList* dl, ImFont* f, float size, ImVec2 centre, ImU32 colour, std::string_view text) {
    float w = text_width(f, size, text);
    // The font size stands in for the text's height, so the vertical position does not shift with
    // the letters in it.
    dl->AddText(f, size, ImVec2(centre.x - w / 2, centre.y - size / 2), colour, text.data(), text.data() + text.size());
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Drawing helpers

void stroke_inside(ImDrawList* dl, ImVec2 min, ImVec2 max, float rounding, ImU32 colour, float thickness,
                   ImDrawFlags corners) {
    // On the pixel grid at every zoom: the rectangle's edges on whole pixels and the stroke whole
    // pixels wide, so a one-point outline at 100 % is one full row of pixels, not two at half
    // strength. ImGui strokes a rectangle half a pixel inside the corners it is given.
    const float t = std::max(1.0f, std::round(thickness));
    // Moves the path inwards so the whole stroke lies inside the edge. At 3 pixels wide the inset
    // is 1, ImGui's half pixel puts the centre at 1.5, and the stroke covers 0 to 3.
    const float in = (t - 1) / 2;
    const ImVec2 a(std::round(min.x) + in, std::round(min.y) + in), b(std::round(max.x) - in, std::round(max.y) - in);
    // The path runs along the stroke's middle, so its radius is half a stroke smaller than the
    // outer one: 6 with a width of 1 becomes 5.5.
    dl->AddRect(a, b, colour, std::max(rounding - t / 2, 0.0f), corners, t);
}

void crisp_line(ImDrawList* dl, ImVec2 a, ImVec2 b, ImU32 colour, float thickness) {
    const float t = std::max(1.0f, std::round(thickness));
    // Straight lines are filled as rectangles on whole pixels, which keeps them from blurring. The
    // coordinates must be exactly equal to count as straight; at y 10.5 a one-pixel line fills the
    // row from 10 to 11.
    if (a.y == b.y) {
        // The rows the line's width covers around its centre, as whole pixels.
        const float top = std::round(a.y - t / 2);
        dl->AddRectFilled(ImVec2(std::round(std::min(a.x, b.x)), top), ImVec2(std::round(std::max(a.x, b.x)), top + t), colour);
    } else if (a.x == b.x) {
        const float left = std::round(a.x - t / 2);
        dl->AddRectFilled(ImVec2(left, std::round(std::min(a.y, b.y))), ImVec2(left + t, std::round(std::max(a.y, b.y))), colour);
    } else {
        // A slanted line cannot sit on the grid, so it keeps its exact ends and its unrounded
        // thickness.
        dl->AddLine(a, b, colour, thickness);
    }
}

void draw_dashed(ImDrawList* dl, ImVec2 a, ImVec2 b, ImU32 colour, float thickness, float dash, float gap) {
    for (const auto& [p, q] : dashes(a, b, dash, gap)) dl->AddLine(p, q, colour, thickness);
}

ImVec2 text_size(ImFont* font, float size, std::string_view text) {
    // Both ends of the text are passed, so the view need not end in a zero byte. FLT_MAX and 0
    // mean no width limit and no wrapping.
    return font->CalcTextSizeA(size, FLT_MAX, 0, text.data(), text.data() + text.size());
}

std::string fit_text(ImFont* font, float size, std::string_view text, float width) {
    // Half a pixel of slack: a width measured to fit exactly is not cut for rounding.
    const auto fits = [&](std::string_view t) { return text_width(font, size, t) <= width + 0.5f; };
    // When no shortened form fits, the answer is an empty string.
    return kestrin::text::shortened(text, fits).value_or(std::string());
}

void draw_fitted(ImDrawList* dl, ImFont* font, float size, ImVec2 at, ImU32 colour, std::string_view text, float width) {
    const std::string shown = fit_text(font, size, text, width);
    dl->AddText(font, size, at, colour, shown.data(), shown.data() + shown.size());
    // A difference in byte length is the sign that the text was cut. No item is laid out here, so
    // the pointer is tested against the text's rectangle, and the window's own hover is needed to
    // keep the tooltip quiet while another window covers it.
    if (shown.size() != text.size() && ImGui::IsWindowHovered() &&
        ImGui::IsMouseHoveringRect(at, ImVec2(at.x + width, at.y + size)))
        tooltip(text);
}

FittedText stepper_value(float z, float value, std::string_view suffix, float step) {
    const std::string text = stepper_text(value, suffix, step);
    // The stepper's 140 points less 36 on each side: its 32-point button and 4 points of air.
    const float room = (140 - 2 * 36) * z;
    ImFont* f = font(Face::body, 14);
    const float wide = text_width(f, 14 * z, text);
    // Text that is too wide shrinks in proportion, but not below 10 points, and fit_text cuts what
    // still does not fit. At z 1 there are 68 pixels: a width of 85 gives size 11.2, while 136
    // would need 7, so it is set at 10 and cut.
    const float size = wide > room ? std::max(14 * z * room / wide, 10 * z) : 14 * z;
    return {fit_text(f, size, text, room), size};
}

float text_points(std::string_view text, float points, Face face) {
    // Measures at the pixel size that is drawn, then divides by the pixels in one point, so the
    // result is in the same unit as `points`.
    return text_width(font(face, points), pt(points), text) / pt(1);
}

float spaced_width(ImFont* f, float size, std::string_view text, float spacing) {
    float w = 0;
    int glyphs = 0;
    for_each_char(text, [&](std::string_view glyph) {
        // Characters are measured one by one, as draw_spaced advances; measuring the whole string
        // could give a different sum.
        w += text_width(f, size, glyph);
        ++glyphs;
    });
    // Spacing goes between characters, not after the last: five with a spacing of 1.5 add 6. The
    // maximum keeps empty text at zero width.
    return w + spacing * static_cast<float>(std::max(glyphs - 1, 0));
}

void draw_spaced(ImDrawList* dl, ImFont* f, float size, ImVec2 pos, ImU32 colour, std::string_view text,
                 float spacing) {
    for_each_char(text, [&](std::string_view glyph) {
        dl->AddText(f, size, pos, colour, glyph.data(), glyph.data() + glyph.size());
        pos.x += text_width(f, size, glyph) + spacing;
    });
}

float draw_paragraph(ImDrawList* dl, ImFont* f, float size, ImVec2 pos, float width, float line_height,
                     ImU32 colour, std::string_view text) {
    // Wraps with the same font and size that the lines are drawn in, so what was measured is what
    // appears.
    auto lines = wrap_lines(text, width, [&](std::string_view t) { return text_width(f, size, t); });
    float y = pos.y;
    for (const auto& line : lines) {
        // Centres the text in its line's height; any extra height is split evenly above and below.
        dl->AddText(f, size, ImVec2(pos.x, y + (line_height - size) / 2), colour, line.data(), line.data() + line.size());
        y += line_height;
    }
    // The height used, a whole number of line heights. Empty text still counts as one line,
    // because wrap_lines answers one empty line for it.
    return y - pos.y;
}

void draw_text_centred_y(ImDrawList* dl, ImFont* f, float size, ImVec2 left_centre, ImU32 colour,
                         std::string_view text) {
    dl->AddText(f, size, ImVec2(left_centre.x, left_centre.y - size / 2), colour, text.data(),
                text.data() + text.size());
}

void draw_icon(ImDrawList* dl, std::uint8_t icon, ImU32 colour, ImVec2 centre) {
    float z = scale();
    float stroke = 1.7f * z;
    // The shapes come back already scaled and placed around `centre`, so their points go to ImGui
    // as they are.
    for (const auto& s : icon_shapes(icon, centre, z)) {
        switch (s.kind) {
            case IconShape::polyline:
                dl->AddPolyline(s.points.data(), static_cast<int>(s.points.size()), colour, ImDrawFlags_None, stroke);
                break;
            case IconShape::closed_polyline:
                dl->AddPolyline(s.points.data(), static_cast<int>(s.points.size()), colour, ImDrawFlags_Closed, stroke);
                break;
            case IconShape::filled_polygon:
                // ImGui expects a convex outline with its points clockwise on screen, as the
                // triangle in icon_shapes has them. A new filled shape has to keep to both.
                dl->AddConvexPolyFilled(s.points.data(), static_cast<int>(s.points.size()), colour);
                break;
            // With 0 segments ImGui chooses how many to use from the radius.
            case IconShape::circle: dl->AddCircle(s.points[0], s.radius, colour, 0, stroke); break;
            case IconShape::filled_circle: dl->AddCircleFilled(s.points[0], s.radius, colour); break;
            case IconShape::rect: dl->AddRect(s.points[0], s.points[1], colour, s.radius, 0, stroke); break;
            case IconShape::filled_rect: dl->AddRectFilled(s.points[0], s.points[1], colour, s.radius); break;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Basic widgets

void setting_label(std::string_view text, float height) {
    float z = scale();
    // The label takes 92 points however long its text is, so controls placed after it on the same
    // line start at one x from row to row.
    ImRect bb = allocate(92 * z, height * z);
    ImFont* f = font(Face::body, 13);
    draw_text_centred_y(ImGui::GetWindowDrawList(), f, 13 * z, ImVec2(bb.Min.x, bb.GetCenter().y), LABEL_TEXT, text);
}

void labelled_row(std::string_view text, float width) {
    float z = scale();
    ImRect bb = allocate(width * z, 34 * z);
    // Read straight after allocate(), since IsItemHovered speaks of the last item added.
    bool hovered = ImGui::IsItemHovered();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    field_box(dl, bb);
    ImFont* f = font(Face::body, 13);
    float size = 13 * z;
    ImVec2 min(bb.Min.x + 10 * z, bb.GetCenter().y - size / 2);
    ImVec2 max(bb.Max.x - 10 * z, bb.GetCenter().y + size / 2);
    // RenderTextEllipsis takes no font or colour of its own and draws with the current ones, so
    // both are pushed around it.
    ImGui::PushFont(f);
    ImGui::PushStyleColor(ImGuiCol_Text, TEXT);
    dl->PushClipRect(ImVec2(min.x, bb.Min.y), ImVec2(max.x, bb.Max.y), true);
    ImGui::RenderTextEllipsis(dl, min, max, max.x, max.x, text.data(), text.data() + text.size(), nullptr);
    dl->PopClipRect();
    ImGui::PopStyleColor();
    ImGui::PopFont();
    // Comes after the pops, so the tooltip does not inherit the row's font and colour. It shows on
    // any hover, whether or not the text was cut.
    if (hovered) tooltip(text);
}

bool secondary_button(std::string_view text, bool enabled) {
    float z = scale();
    ImGui::PushFont(font(Face::body, 13));
    ImGui::PushStyleColor(ImGuiCol_Text, TEXT);
    if (!enabled) ImGui::BeginDisabled();
    // ImGui::Button needs text ending in a zero byte, which a view does not promise.
    std::string label(text);
    bool clicked = ImGui::Button(label.c_str(), ImVec2(0, 34 * z));
    report_access("button", text);
    // The theme has one border colour; the kit's outline follows the widget's state.
    ImRect bb(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    bool hovered = enabled && ImGui::IsItemHovered(), active = enabled && ImGui::IsItemActive();
    ImU32 outline = outline_for(hovered, active);
    // The stroke is drawn with a plain colour that ImGui's disabled alpha does not reach, so the
    // same fading is applied by hand.
    if (!enabled) outline = fade(outline, ImGui::GetStyle().DisabledAlpha);
    stroke_inside(ImGui::GetWindowDrawList(), bb.Min, bb.Max, 4 * z, outline, 1 * z);
    if (!enabled) ImGui::EndDisabled();
    ImGui::PopStyleColor();
    ImGui::PopFont();
    return enabled && clicked;
}

bool button(ImVec2 min, ImVec2 max, std::string_view text, std::uint8_t icon, bool primary, bool enabled,
            std::string_view tooltip) {
    float z = scale();
    ImGui::PushID("button");
    // The id comes from the caption's bytes under "button". Two buttons with the same caption in
    // one id scope would share it, so the caller has to push an id around them.
    ImGuiID id = ImGui::GetID(text.data(), text.data() + text.size());
    ImGui::PopID();
    ImRect bb(min, max);
    // A clipped button is neither drawn nor pressed. There is no ItemSize: the rectangle is the
    // caller's, and the layout cursor stays where it was.
    if (!ImGui::ItemAdd(bb, id)) return false;
    report_access("button", text);
    bool hovered = false, held = false, clicked = false;
    if (enabled) {
        clicked = ImGui::ButtonBehavior(bb, id, &hovered, &held);
    } else {
        // A disabled button skips ButtonBehavior, so it cannot be held or clicked, but its hover
        // is still needed for the tooltip.
        hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
    }
    ButtonLook look = button_look(primary, enabled, hovered, held, z);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The shadow lies 2 points below the button's place and does not follow the body; button_look
    // drops it while the button is pressed.
    if (look.shadow) dl->AddRectFilled(min + ImVec2(0, 2 * z), max + ImVec2(0, 2 * z), SHADOW, 6 * z);
    ImVec2 bmin = min + ImVec2(0, look.body_dy), bmax = max + ImVec2(0, look.body_dy);
    dl->AddRectFilled(bmin, bmax, look.fill, 6 * z);
    stroke_inside(dl, bmin, bmax, 6 * z, look.outline, 1 * z);
    // Inset by the 6-point corner radius so that the highlight stays on the straight part of the
    // top edge.
    crisp_line(dl, ImVec2(bmin.x + 6 * z, bmin.y + 1.5f * z), ImVec2(bmax.x - 6 * z, bmin.y + 1.5f * z), look.highlight,
               1 * z);

    ImFont* f = font(Face::cond, 19);
    float size = 19 * z;
    float w = text_width(f, size, text);
    float cy = (bmin.y + bmax.y) / 2;
    // Laid out from the moved body, so the icon and caption sink with it when pressed.
    ButtonContent content = button_content((bmin.x + bmax.x) / 2, w, icon, z);
    if (icon != 0) draw_icon(dl, icon, look.icon, ImVec2(content.icon_x, cy));
    // The caption sits a quarter of its 19-point size below the middle, just as card_layout lowers
    // its 15-point title by 3.75; both use Face::cond.
    draw_text_centred_y(dl, f, size, ImVec2(content.caption_x, cy + 4.75f * z), look.text, text);

    if (enabled) {
        hand_when(hovered);
        return clicked;
    }
    // Qualified because the parameter of the same name hides the function.
    if (hovered && !tooltip.empty()) kit::tooltip(tooltip);
    return false;
}

namespace {

// `text` in the current font and text colour with its top-left corner at `at`, clipped to `clip`.
void text_in(ImVec2 at, const ImRect& clip, std::string_view text) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->PushClipRect(clip.Min, clip.Max, true);
    // Drawn directly, not as a widget label, so a "##" in the text is shown as it stands instead
    // of starting a hidden id.
    dl->AddText(ImGui::GetFont(), ImGui::GetFontSize(), at, ImGui::GetColorU32(ImGuiCol_Text), text.data(),
                text.data() + text.size());
    dl->PopClipRect();
}

}  // namespace

bool selectable_text(std::string_view text, bool selected, ImVec2 size) {
    // As Selectable sizes its label: the text's width counts for the window's size, and the
    // item spans the width available when none is given.
    const ImVec2 extent = ImGui::CalcTextSize(text.data(), text.data() + text.size(), false);
    const ImGuiSelectableFlags span = size.x == 0 ? ImGuiSelectableFlags_SpanAvailWidth : 0;
    // The label is fixed and hidden, so every call in one id scope has the same id. Rows in a list
    // need their own scope, which push_text_id can give.
    const bool clicked = ImGui::Selectable("##text", selected, span, ImVec2(size.x == 0 ? extent.x : size.x, size.y));
    // Out of view there is nothing to draw, but the click result is still passed on.
    if (!ImGui::IsItemVisible()) return clicked;
    // Where Selectable puts its own text: the item less the half spacing it spreads over.
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImRect item(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    const float left = IM_FLOOR(style.ItemSpacing.x * 0.5f), up = IM_FLOOR(style.ItemSpacing.y * 0.5f);
    // The two sides always add up to the full spacing: 7 splits into 3 on the left and 4 on the
    // right.
    const ImRect area(ImVec2(item.Min.x + left, item.Min.y + up),
                      ImVec2(item.Max.x - (style.ItemSpacing.x - left), item.Max.y - (style.ItemSpacing.y - up)));
    // Alignment shares out spare room only. Text larger than the area starts at its top left,
    // where a negative offset would have pushed its beginning out of sight.
    const ImVec2 at(area.Min.x + std::max(0.0f, (area.GetWidth() - extent.x) * style.SelectableTextAlign.x),
                    area.Min.y + std::max(0.0f, (area.GetHeight() - extent.y) * style.SelectableTextAlign.y));
    text_in(at, item, text);
    return clicked;
}

void tooltip(std::string_view text) {
    const float z = scale();
    const ImGuiStyle& style = ImGui::GetStyle();
    const float room = ImGui::GetMainViewport()->Size.x - 2 * (style.WindowPadding.x + style.DisplaySafeAreaPadding.x);
    // Wraps at 420 points, or sooner in a narrow window, but not below 60, so text stays more than
    // a few letters wide. At z 1, a room of 300 gives 300 and a room of 40 gives 60.
    const float wrap = std::max(std::min(420 * z, room), 60 * z);
    ImGui::BeginTooltip();
    // The wrap position is measured from the window's left edge, not from the cursor, hence the
    // sum.
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + wrap);
    // Unformatted, so a percent sign in the text is not read as a format.
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

void push_text_id(std::string_view text) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // Hashes the raw bytes on top of the current id, so scopes nest, and "##" or "###" in the text
    // has no special meaning. The caller must match it with ImGui::PopID.
    ImGui::PushOverrideID(ImHashData(text.data(), text.size(), window->IDStack.back()));
}

bool checkbox_text(std::string_view text, bool& value) {
    const ImGuiStyle& style = ImGui::GetStyle();
    // The box's label is hidden and the text is a second item beside it, so a click on either one
    // flips the value. Both ids are fixed; several check boxes in one scope need ids pushed around
    // them.
    bool changed = ImGui::Checkbox("##box", &value);
    ImGui::SameLine(0, style.ItemInnerSpacing.x);
    const ImVec2 extent = ImGui::CalcTextSize(text.data(), text.data() + text.size(), false);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // ImGui asserts on a button of zero width, so empty text still gets one pixel. The frame
    // height makes the text as tall a target as the box.
    if (ImGui::InvisibleButton("##box-text", ImVec2(std::max(extent.x, 1.0f), ImGui::GetFrameHeight()))) {
        value = !value;
        changed = true;
    }
    report_access("check box", text);
    if (ImGui::IsItemVisible())
        text_in(ImVec2(at.x, at.y + style.FramePadding.y), ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()), text);
    return changed;
}

bool button_text(std::string_view text) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 extent = ImGui::CalcTextSize(text.data(), text.data() + text.size(), false);
    // The label is hidden, so ImGui would size the button for no text. The size given is what it
    // would have worked out for the visible caption.
    const bool clicked =
        ImGui::Button("##button-text", ImVec2(extent.x + style.FramePadding.x * 2, extent.y + style.FramePadding.y * 2));
    report_access("button", text);
    if (ImGui::IsItemVisible()) {
        const ImRect item(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        text_in(item.Min + style.FramePadding, item, text);
    }
    return clicked;
}

bool begin_combo_text(const char* id, std::string_view preview, ImGuiComboFlags flags) {
    // Where the closed combo's frame goes (its label is hidden), and the draw list it goes into:
    // once open, the popup is the current window.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    // Worked out before BeginCombo, which uses up any width set for the next item. The font,
    // colour and draw list are taken early as well, because an open popup brings its own.
    const ImRect frame(at, ImVec2(at.x + ImGui::CalcItemWidth(), at.y + ImGui::GetFrameHeight()));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Text);
    ImFont* shown_font = ImGui::GetFont();
    const float font_size = ImGui::GetFontSize();
    // A true result means that the popup is open and the caller must end it with ImGui::EndCombo.
    const bool open = ImGui::BeginCombo(id, "", flags);
    const float arrow = flags & ImGuiComboFlags_NoArrowButton ? 0.0f : frame.GetHeight();
    const ImVec2 clip_max(frame.Max.x - arrow - style.FramePadding.x, frame.Max.y);
    // Drawn after BeginCombo so the text lies over the frame's background, and clipped short of
    // the arrow, whose button is as wide as the frame is high.
    dl->PushClipRect(frame.Min, clip_max, true);
    dl->AddText(shown_font, font_size, ImVec2(frame.Min.x + style.FramePadding.x, frame.Min.y + style.FramePadding.y), colour,
                preview.data(), preview.data() + preview.size());
    dl->PopClipRect();
    return open;
}

// Flips `value` on a click and answers whether it did. A switch seen for the first time starts
// with its knob at rest on the right side, because the stored progress is seeded from `value`;
// later changes slide.
bool toggle(bool& value, std::string_view text, float max_width) {
    float z = scale();
    ImFont* f = font(Face::body, 14);
    float size = 14 * z;
    // The 48 points are the 38-point track and a gap of 10. A `max_width` of zero or less means no
    // limit.
    const std::string shown = max_width > 0 ? fit_text(f, size, text, max_width - 48 * z) : std::string(text);
    float w = text_width(f, size, shown);
    ImGuiWindow* win = ImGui::GetCurrentWindow();
    // Made from the full text, not the shortened one, so a change of width does not alter the id
    // and lose the knob's progress.
    ImGuiID id = ImGui::GetID(text.data(), text.data() + text.size());
    ImRect bb(win->DC.CursorPos, win->DC.CursorPos + ImVec2(w + 48 * z, 34 * z));
    ImGui::ItemSize(bb);
    // The space has already been reserved, so a switch scrolled out of view still holds its place
    // in the layout. Its animation waits until it is visible again.
    if (!ImGui::ItemAdd(bb, id)) return false;
    bool hovered = false, held = false;
    bool changed = ImGui::ButtonBehavior(bb, id, &hovered, &held);
    if (changed) {
        value = !value;
        // ButtonBehavior does not know that a value changed; this lets ImGui's questions about an
        // edited item answer correctly for the caller.
        ImGui::MarkItemEdited(id);
    }
    report_access("switch", text);
    // The knob's progress lives in the window's state storage under the switch's id.
    float* t = ImGui::GetStateStorage()->GetFloatRef(id, value ? 1.0f : 0.0f);
    *t = animate_toward(*t, value, ImGui::GetIO().DeltaTime);

    ImDrawList* dl = ImGui::GetWindowDrawList();
    float left = bb.Min.x, cy = bb.GetCenter().y;
    // The colour changes at once with the value while the knob is still sliding.
    ImU32 fill = value ? ACCENT : FIELD_LINE;
    ImVec2 tmin(left, cy - 11 * z), tmax(left + 38 * z, cy + 11 * z);
    dl->AddRectFilled(tmin, tmax, fill, 11 * z);
    stroke_inside(dl, tmin, tmax, 11 * z, hovered ? ACCENT_HOVER : fill, 1 * z);
    dl->AddCircleFilled(ImVec2(knob_x(left, *t, z), cy), 8 * z, value ? WHITE : TEXT);
    draw_text_centred_y(dl, f, size, ImVec2(left + 48 * z, cy), TEXT, shown);
    hand_when(hovered);
    return changed;
}

// ---------------------------------------------------------------------------------------------
// Composite widgets

std::uint8_t confirm(std::string_view id, std::string_view title, std::string_view text,
                     std::string_view confirm_label) {
    float z = scale();
    std::string name(id);
    // Opens the dialog on the first call and keeps it going on later frames. The caller calls this
    // every frame until the result is not CONFIRM_OPEN and then has to stop, since another call
    // would open it again.
    if (!ImGui::IsPopupOpen(name.c_str())) ImGui::OpenPopup(name.c_str());
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    // The backdrop's colour is the theme's: ImGui reads it when the frame is rendered.
    ImGui::PushStyleColor(ImGuiCol_PopupBg, CARD_FILL);
    ImGui::PushStyleColor(ImGuiCol_Border, SECONDARY_LINE);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(20 * z, 20 * z));
    ImGui::PushStyleVar(ImGuiStyleVar_PopupRounding, 8 * z);
    ImGui::PushStyleVar(ImGuiStyleVar_PopupBorderSize, 1 * z);
    // With no spacing between items, the Dummy calls below set the gaps exactly.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    DialogEvents events;
    bool open = ImGui::BeginPopupModal(name.c_str(), nullptr,
                                       ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                           ImGuiWindowFlags_NoMove | ImGuiWindowFlags_AlwaysAutoResize |
                                           ImGuiWindowFlags_NoSavedSettings);
    // Popped before the test so that both ways out leave the style stacks balanced. The window
    // keeps the padding it began with, and the contents use the ordinary style.
    ImGui::PopStyleVar(4);
    ImGui::PopStyleColor(2);
    // ImGui allows EndPopup only after a true result, so this path leaves without it. A dialog
    // that did not open counts as cancelled.
    if (!open) return CONFIRM_CANCELLED;

    const float width = 360 * z;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImGuiWindow* win = ImGui::GetCurrentWindow();
    ImVec2 origin = win->DC.CursorPos;
    ImFont* title_font = font(Face::body, 16);
    // Reserves the title's space without adding an item. Its width is also what makes the
    // self-sizing dialog 360 points wide.
    ImGui::ItemSize(ImVec2(width, 16 * z));
    dl->AddText(title_font, 16 * z, origin, WHITE, title.data(), title.data() + title.size());
    ImGui::Dummy(ImVec2(0, 6 * z));
    ImGui::PushFont(font(Face::body, 13));
    ImGui::PushStyleColor(ImGuiCol_Text, TEXT);
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::PopFont();
    ImGui::Dummy(ImVec2(0, 16 * z));
    // Remembered before the row is reserved, because button() takes fixed rectangles and does not
    // move the layout.
    ImVec2 row = win->DC.CursorPos;
    ImGui::ItemSize(ImVec2(width, 34 * z));
    float right = row.x + width;
    std::string cancel(i18n::tr("CANCEL"));
    events.cancel_clicked =
        button(ImVec2(right - 270 * z, row.y), ImVec2(right - 140 * z, row.y + 34 * z), cancel, 0, false, true, "");
    events.confirm_clicked =
        button(ImVec2(right - 130 * z, row.y), ImVec2(right, row.y + 34 * z), confirm_label, 0, true, true, "");

    // With dialogs stacked, the top one alone listens, so one Escape or one click outside does not
    // close several.
    if (ImGui::GetTopMostPopupModal() == win) {
        events.escape = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
        events.backdrop_clicked = ImGui::IsMouseClicked(ImGuiMouseButton_Left) &&
                                  !ImGui::IsMouseHoveringRect(win->Pos, win->Pos + win->Size, false);
    }
    std::uint8_t result = confirm_result(events);
    // Must come before EndPopup, while the dialog is still ImGui's current popup.
    if (result != CONFIRM_OPEN) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    return result;
}

namespace {

// Carries one field's state through a single InputText call. It owns nothing: `buffer` and
// `before` point at strings that must outlive the call and, in the case of `before`, stay
// unchanged during it.
struct FieldEdit {
    std::string* buffer;     // what ImGui writes into
    std::string_view before;  // the text as the frame began
    // Counts characters, not bytes.
    std::size_t max_chars;
};

// Grows the buffer as the text needs; puts back the text as it was before an edit that leaves it
// too long, the cursor where the edit began.
int field_callback(ImGuiInputTextCallbackData* data) {
    auto& edit = *static_cast<FieldEdit*>(data->UserData);
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        edit.buffer->resize(static_cast<std::size_t>(data->BufTextLen));
        // Resizing may move the string's storage, and ImGui goes on writing through `Buf`, so it
        // has to be told the new address.
        data->Buf = edit.buffer->data();
        return 0;
    }
    if (kestrin::text::char_count(std::string_view(data->Buf, static_cast<std::size_t>(data->BufTextLen))) <= edit.max_chars)
        return 0;
    const int before = static_cast<int>(edit.before.size());
    // Takes back what the edit added: with 4 bytes before, pasting 3 at position 2 leaves the
    // cursor at 5 and the length at 7, which gives 5 - 3 = 2. The clamp covers edits that also
    // replaced a selection.
    const int cursor = std::clamp(data->CursorPos - (data->BufTextLen - before), 0, before);
    // The edit goes through ImGui's own calls, which keep its text length and changed flag in step
    // with the buffer.
    data->DeleteChars(0, data->BufTextLen);
    data->InsertChars(0, edit.before.data(), edit.before.data() + edit.before.size());
    // Set last, since deleting and inserting move the cursor themselves. Making all three equal
    // leaves nothing selected.
    data->CursorPos = data->SelectionStart = data->SelectionEnd = cursor;
    return 0;
}

}  // namespace

bool text_field(const char* id, std::string& text, std::string_view name, std::string_view hint,
                std::optional<std::size_t> max_chars) {
    const ImGuiID field = ImGui::GetID(id);
    // Must run before the field does. ImGui's own answer to Escape is to put back the text from
    // when editing began; letting go of the field first keeps what was typed.
    if (ImGui::GetActiveID() == field && ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
        ImGui::ClearActiveID();
    std::string buffer = text;
    FieldEdit edit{&buffer, text, SIZE_MAX};
    // Text already over the limit may stay and be edited, but not grow: 12 characters with a
    // maximum of 10 are held to 12.
    if (max_chars) edit.max_chars = std::max(*max_chars, kestrin::text::char_count(text));
    const std::string hint_text(hint);
    // The size counts the terminating zero, for which std::string has room beyond its capacity.
    // The resize callback takes over when an edit needs more.
    const bool edited = ImGui::InputTextWithHint(id, hint_text.c_str(), buffer.data(), buffer.capacity() + 1,
                                                 ImGuiInputTextFlags_CallbackResize | ImGuiInputTextFlags_CallbackEdit,
                                                 field_callback, &edit);
    report_access("text field", name);
    // ImGui writes a zero-terminated string into the storage without changing the string's own
    // length, so the length is taken from the terminator.
    buffer.resize(std::strlen(buffer.c_str()));
    // An edit that field_callback undid ends up equal to `text` and is not reported. The caller's
    // string is written only when it really changes.
    if (!edited || buffer == text) return false;
    text = std::move(buffer);
    return true;
}

// Begins a modal dialog, opening it first if needed. Only after a true result may the caller add
// contents, and it must then finish with end_modal. Calling this again after the dialog has closed
// opens it anew.
bool begin_modal(const char* id, float width, float rounding) {
    if (!ImGui::IsPopupOpen(id)) ImGui::OpenPopup(id);
    const float z = scale();
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    // The width is fixed; a height of 0 leaves ImGui to fit it to the contents.
    ImGui::SetNextWindowSize(ImVec2(width * z, 0));
    ImGui::PushStyleColor(ImGuiCol_ModalWindowDimBg, rgb(0, 0, 0, 100));
    ImGui::PushStyleColor(ImGuiCol_PopupBg, CARD_FILL);
    ImGui::PushStyleColor(ImGuiCol_Border, SECONDARY_LINE);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(20 * z, 20 * z));
    ImGui::PushStyleVar(ImGuiStyleVar_PopupRounding, rounding * z);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, rounding * z);  // a modal takes the window's
    ImGui::PushStyleVar(ImGuiStyleVar_PopupBorderSize, 1 * z);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(0, 0));
    const bool open = ImGui::BeginPopupModal(id, nullptr,
                                             ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                                 ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings);
    // The counts must match the five style variables and three colours pushed above, whether or
    // not the dialog opened.
    ImGui::PopStyleVar(5);
    ImGui::PopStyleColor(3);
    return open;
}

bool end_modal(bool close) {
    // This has to be the modal itself, so any child window begun inside it must have ended by now;
    // otherwise the comparison below fails.
    ImGuiWindow* win = ImGui::GetCurrentWindow();
    bool dismissed = false;
    if (ImGui::GetTopMostPopupModal() == win) {
        if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) dismissed = true;
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !ImGui::IsMouseHoveringRect(win->Pos, win->Pos + win->Size, false))
            dismissed = true;
    }
    if (close || dismissed) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
    // Reports Escape or a click outside, but not `close`, which the caller already knows about. In
    // either case it should stop calling begin_modal.
    return dismissed;
}

bool stepper(float& value, std::pair<float, float> range, std::string_view suffix, float step) {
    float z = scale();
    ImGuiWindow* win = ImGui::GetCurrentWindow();
    ImRect bb(win->DC.CursorPos, win->DC.CursorPos + ImVec2(140 * z, 34 * z));
    ImGui::ItemSize(bb);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    field_box(dl, bb);
    // Kept for the result: a click at the end of the range leaves the value as it was and is not
    // reported as a change.
    float before = value;
    ImFont* sign_font = font(Face::body, 16);
    ImGui::PushID("step");
    for (int side = 0; side < 2; ++side) {
        // The ids are just 0 and 1 under "step", so two steppers in one id scope need different
        // ids pushed around them.
        ImGuiID id = ImGui::GetCurrentWindow()->GetID(side);
        ImRect r = side == 0 ? ImRect(bb.Min, ImVec2(bb.Min.x + 32 * z, bb.Min.y + 34 * z))
                             : ImRect(ImVec2(bb.Max.x - 32 * z, bb.Min.y), ImVec2(bb.Max.x, bb.Min.y + 34 * z));
        bool hovered = false, held = false;
        if (ImGui::ItemAdd(r, id) && ImGui::ButtonBehavior(r, id, &hovered, &held))
            value = stepper_step(value, step, side == 0 ? -1 : 1, range.first, range.second);
        ImRect face(r.Min + ImVec2(1 * z, 1 * z), r.Max - ImVec2(1 * z, 1 * z));
        dl->AddRectFilled(face.Min, face.Max, hovered ? SECONDARY_BODY_HOVER : SECONDARY_BODY, 5 * z,
                          side == 0 ? ImDrawFlags_RoundCornersLeft : ImDrawFlags_RoundCornersRight);
        draw_centred(dl, sign_font, 16 * z, face.GetCenter(), WHITE, side == 0 ? "\u2212" : "+");
        hand_when(hovered);
    }
    ImGui::PopID();
    // Made after the buttons have run, so a click shows its new value in the same frame.
    const FittedText shown = stepper_value(z, value, suffix, step);
    draw_centred(dl, font(Face::body, 14), shown.size, bb.GetCenter(), WHITE, shown.text);
    ImGui::ItemAdd(bb, 0);  // the whole box is the item the caller asks about
    report_access("spin button", shown.text);
    return value != before;
}

std::optional<std::size_t> segmented_row(std::span<const std::string> labels, std::optional<std::size_t> selected,
                                         std::span<const bool> available, std::string_view hint) {
    float z = scale();
    ImFont* f = font(Face::body, 13);
    float size = 13 * z;
    std::optional<float> widest;
    // Stays empty when there are no labels, which segment_width answers with its default.
    for (const auto& l : labels) widest = std::max(widest.value_or(0.0f), text_width(f, size, l));
    float w = segment_width(widest, z);
    ImRect bb = allocate(w * static_cast<float>(labels.size()), 34 * z);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    field_box(dl, bb);
    std::optional<std::size_t> clicked;
    ImGui::PushID("seg");
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const std::string& label = labels[i];
        // An empty `available` means that every choice is open. Otherwise it needs an entry for
        // each label, because it is indexed without a check.
        bool can = available.empty() || available[i];
        ImGuiID id = ImGui::GetID(label.c_str());
        // Both edges are computed from the index, so neighbours share exactly the same x.
        ImRect r(ImVec2(bb.Min.x + static_cast<float>(i) * w, bb.Min.y),
                 ImVec2(bb.Min.x + static_cast<float>(i + 1) * w, bb.Min.y + 34 * z));
        bool hovered = false, held = false, pressed = false;
        // A choice that is not available is added without an id: it can be hovered for the hint
        // but not activated.
        if (ImGui::ItemAdd(r, can ? id : 0)) {
            if (can) pressed = ImGui::ButtonBehavior(r, id, &hovered, &held);
            else hovered = ImGui::IsItemHovered();
        }
        report_access("radio button", label);
        bool is_selected = selected == i;
        // Pressing the choice already selected is not reported, so a result always means a change.
        if (pressed && !is_selected) clicked = i;
        ImU32 colour;
        if (is_selected) {
            // Inset by a point so the row's outline stays visible around the selected segment. Its
            // corners are rounded only where it meets the end of the row.
            dl->AddRectFilled(ImVec2(r.Min.x + 1 * z, r.Min.y + 1 * z), ImVec2(r.Max.x - 1 * z, r.Min.y + 33 * z), ACCENT,
                              5 * z, corner_flags(segment_corners(i, labels.size())));
            colour = WHITE;
        } else {
            colour = !can ? FIELD_LINE : hovered ? TEXT : DIM_TEXT;
        }
        if (segment_separator(i, selected))
            crisp_line(dl, ImVec2(r.Min.x, r.Min.y + 1 * z), ImVec2(r.Min.x, r.Min.y + 33 * z), FIELD_LINE, 1 * z);
        draw_centred(dl, f, size, r.GetCenter(), colour, label);
        if (can) hand_when(hovered);
        else if (hovered && !hint.empty()) tooltip(hint);
    }
    ImGui::PopID();
    ImGui::ItemAdd(bb, 0);  // the whole row is the item the caller asks about
    return clicked;
}

bool segmented_scale(std::optional<float>& value, std::span<const std::pair<std::optional<float>, std::string>> options,
                     std::optional<ImVec2> room, std::string_view hint) {
    std::vector<std::string> labels;
    std::vector<char> fits;
    std::optional<std::size_t> selected;
    for (std::size_t i = 0; i < options.size(); ++i) {
        labels.push_back(options[i].second);
        fits.push_back(scale_fits(options[i].first, room));
        // The first match wins if two options share a scale. Two empty optionals compare equal, so
        // the option without a scale is found as well.
        if (!selected && options[i].first == value) selected = i;
    }
    // A plain bool array: vector<bool> has no contiguous storage to view.
    auto available = std::make_unique<bool[]>(fits.size() + 1);
    // The array has one spare element, so it exists even with no options; the span passed on
    // covers just the real ones.
    for (std::size_t i = 0; i < fits.size(); ++i) available[i] = fits[i] != 0;
    auto clicked = segmented_row(labels, selected, std::span<const bool>(available.get(), fits.size()), hint);
    // Catches a second option with the same scale as the current one: clicking it changes nothing.
    if (!clicked || options[*clicked].first == value) return false;
    value = options[*clicked].first;
    return true;
}

float card(ImVec2 min, ImVec2 max, std::string_view title, std::uint8_t icon, const std::function<void()>& content,
           std::string_view id) {
    float z = scale();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(min, max, CARD_FILL, 6 * z);
    stroke_inside(dl, min, max, 6 * z, CARD_LINE, 1 * z);
    CardLayout c = card_layout(min, max, z);
    draw_icon(dl, icon, ACCENT, c.icon_centre);
    ImFont* f = font(Face::cond, 15);
    float size = 15 * z;
    draw_spaced(dl, f, size, ImVec2(c.title_left_centre.x, c.title_left_centre.y - size / 2), LABEL_TEXT, title,
                1.5f * z);
    crisp_line(dl, c.separator_a, c.separator_b, CARD_LINE, 1 * z);

    // The card sits at a fixed place, so the cursor is put back afterwards and the surrounding
    // layout does not notice it.
    ImVec2 keep = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(c.content_min);
    // ImGui takes a child size of zero or less as "fill what is left", so a card too small for its
    // margins asks for one pixel instead.
    ImVec2 size_area(std::max(c.content_max.x - c.content_min.x, 1.0f), std::max(c.content_max.y - c.content_min.y, 1.0f));
    // The child window, and with it the scroll position, is known by this name. Cards in one
    // window that share a title need an `id`, as does a card whose title changes.
    std::string child = "card:" + std::string(id.empty() ? title : id);
    float content_height = 0;
    if (ImGui::BeginChild(child.c_str(), size_area, false, ImGuiWindowFlags_NoBackground)) {
        content();
        const ImGuiWindow* area = ImGui::GetCurrentWindow();
        // Scrolling shifts both positions alike, so the difference is the full height of the
        // contents, including what is out of view.
        content_height = area->DC.CursorMaxPos.y - area->DC.CursorStartPos.y;
    }
    // Needed even when BeginChild answered false, unlike the popups above.
    ImGui::EndChild();
    ImGui::SetCursorScreenPos(keep);
    // The height at which the card would show its contents without scrolling: at z 1, contents of
    // 200 need 48 + 200 + 10 = 258. While the child is clipped away the contents do not run, and
    // just the margins are returned.
    return (c.content_min.y - min.y) + content_height + (max.y - c.content_max.y);
}

}  // namespace kestrin::ui::kit
