// The running session: the clubs with their progress on the left, the club asked now with its
// count, the last outcome, the next club and the last shots on the right, and the buttons that
// steer the session.
#include <algorithm>
#include <fmt/format.h>

#include "core/club/club.h"
#include "core/i18n/i18n.h"
#include "imgui_internal.h"
#include "premium/text/texts.h"
#include "premium/training/panels.h"

namespace premium::training {

namespace kit = kestrin::ui::kit;
namespace i18n = kestrin::i18n;
using kit::pt;
using Kind = runner::Command::Kind;

namespace {

constexpr ImU32 CURRENT_FILL = kit::rgb(29, 43, 74);

ImU32 rgb_of(const std::array<uint8_t, 3>& c) { return kit::rgb(c[0], c[1], c[2]); }

// Text whose line box is centred on y: anchored at its left edge, or at its right edge.
void text_left(ImDrawList* dl, kit::Face face, float points, ImVec2 at, ImU32 colour, std::string_view text) {
    kit::draw_text_centred_y(dl, kit::font(face, points), pt(points), at, colour, text);
}
// text_points measures in points, so the width goes through pt before it is taken off the pixel
// position.
void text_right(ImDrawList* dl, kit::Face face, float points, ImVec2 at, ImU32 colour, std::string_view text) {
    text_left(dl, face, points, ImVec2(at.x - pt(kit::text_points(text, points, face)), at.y), colour, text);
}

// Takes a row of the available width and `height` points; returns its rectangle.
ImRect take_row(float height) {
    // The draw list does not move the cursor; the empty item does, so that the next row starts
    // below this one and the scroll area knows its height.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImRect r(at, ImVec2(at.x + ImGui::GetContentRegionAvail().x, at.y + pt(height)));
    ImGui::Dummy(r.GetSize());
    return r;
}

// club_row_look decides what the row says; here it is painted straight into the draw list, on a
// row 30 points high.
void club_row(const session::ClubRow& row, uint32_t n, bool current) {
    const ClubRowLook look = club_row_look(row, n, current);
    const ImRect r = take_row(30);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float y = r.GetCenter().y;
    // Painted first, so that the dot and the texts lie on top of the fill.
    if (current) {
        dl->AddRectFilled(r.Min, r.Max, CURRENT_FILL);
        dl->AddRectFilled(r.Min, ImVec2(r.Min.x + pt(3), r.Max.y), kit::ACCENT);
    }
    const ImVec2 dot(r.Min.x + pt(12), y);
    switch (look.dot) {
        case ClubRowLook::Dot::Done: dl->AddCircleFilled(dot, pt(4), GREEN); break;
        case ClubRowLook::Dot::Current: dl->AddCircleFilled(dot, pt(4), kit::ACCENT); break;
        case ClubRowLook::Dot::Open: dl->AddCircle(dot, pt(3.5f), kit::DIM_TEXT, 0, pt(1.5f)); break;
    }
    const ImU32 colour = look.white ? kit::WHITE : kit::LABEL_TEXT;
    // The code and the name keep to their columns (long ones are shortened), the count to the right.
    const float count_left = r.Max.x - pt(10) - pt(kit::text_points(look.count, 17, kit::Face::cond));
    // The code's column runs from 26 to 70 points. Less a gap of 4, a code has 40 points before it
    // is shortened.
    text_left(dl, kit::Face::cond, 19, ImVec2(r.Min.x + pt(26), y + pt(4.75f)), colour,
              kit::fit_text(kit::font(kit::Face::cond, 19), pt(19), row.code, pt(70 - 26 - 4)));
    // The name may run up to 8 points before the count, so a wider count such as "10 / 30" leaves
    // it less room.
    text_left(dl, kit::Face::body, 12, ImVec2(r.Min.x + pt(70), y), kit::DIM_TEXT,
              kit::fit_text(kit::font(kit::Face::body, 12), pt(12), look.name, count_left - pt(8) - (r.Min.x + pt(70))));
    text_right(dl, kit::Face::cond, 17, ImVec2(r.Max.x - pt(10), y + pt(4.25f)), colour, look.count);
    kit::crisp_line(dl, ImVec2(r.Min.x, r.Max.y - pt(0.5f)), ImVec2(r.Max.x, r.Max.y - pt(0.5f)), kit::CARD_LINE, pt(1));
}

void clubs_list(const runner::SessionView& s) {
    // `asked` is optional: when it is empty it equals no code, and no row is marked as current.
    for (const session::ClubRow& row : s.rows) club_row(row, s.n, s.asked == row.code);
}

// The dot is painted by hand, so an empty item of 10 by 16 points holds its place. The 14 point
// text is then moved down by 1 point to sit in the middle of those 16.
void outcome_row(const Tinted& line) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddCircleFilled(ImVec2(at.x + pt(5), at.y + pt(8)), pt(4), rgb_of(line.rgb));
    ImGui::Dummy(ImVec2(pt(10), pt(16)));
    ImGui::SameLine();
    ImGui::SetCursorScreenPos(ImVec2(ImGui::GetCursorScreenPos().x, at.y + (pt(16) - pt(14)) / 2));
    label(line.text, 14, rgb_of(line.rgb));
}

// The NOW panel's content; returns the bottom edge of what it drew (pixels).
float now_content(const runner::View& view, const runner::SessionView& s) {
    // The bottom edge returned decides how many of the last shots fit below, so each part that is
    // drawn has to update it.
    const PanelStyle style;
    float bottom = ImGui::GetCursorScreenPos().y;
    // Reads the rectangle of the last item submitted, so it has to be called right after the item
    // it is meant for.
    const auto drawn = [&] { bottom = ImGui::GetItemRectMax().y; };
    if (auto note = paused_note(view, s)) {
        label(i18n::tr(*note), 14, AMBER);
        drawn();
    }
    if (!view.loaded) {
        // The count, the last outcome and the next club wait for the stored history.
        hint(text::LOADING);
        drawn();
    } else {
        if (auto count = count_text(s)) label(*count, 40, kit::WHITE, kit::Face::cond);
        else label(i18n::tr(text::BAG_DONE), 18, kit::WHITE);
        drawn();
        // `last` can be present and still give no line, as for an excluded shot; the bottom then
        // stays where it was.
        if (view.last)
            if (auto line = outcome_line(*view.last)) {
                outcome_row(*line);
                drawn();
            }
        if (auto next = next_text(s)) {
            label(*next, 14, kit::TEXT);
            drawn();
        }
    }
    // Outside the branches above, so the note also appears while the history loads.
    if (view.in_memory) {
        not_saved_note();
        drawn();
    }
    return bottom;
}

// `number_width`: the number cell, 56 points or as wide as the widest number shown (the
// simulator link numbers shots by the second, so they run to nine digits).
void last_shot_row(const runner::LastShot& shot, const units::Distance& unit, float number_width) {
    const LastShotLook look = last_shot_look(shot, unit);
    const ImRect r = take_row(21);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    kit::crisp_line(dl, ImVec2(r.Min.x, r.Min.y + pt(0.5f)), ImVec2(r.Max.x, r.Min.y + pt(0.5f)), kit::CARD_LINE, pt(1));
    const float y = r.GetCenter().y;
    float x = r.Min.x;
    text_left(dl, kit::Face::body, 13, ImVec2(x, y), kit::DIM_TEXT, look.number);
    // The end of the number itself, not of its cell, so that the line through it is no longer than
    // its text.
    const float number_right = x + pt(kit::text_points(look.number, 13, kit::Face::body));
    // The cell's width is the same for all rows, which keeps the carries in one column.
    x += pt(number_width + 8);
    text_left(dl, kit::Face::cond, 18, ImVec2(x, y + pt(4.5f)), look.struck ? kit::DIM_TEXT : kit::WHITE, look.carry);
    const float carry_right = x + pt(kit::text_points(look.carry, 18, kit::Face::cond));
    if (look.struck) {
        // Both figures struck through.
        dl->AddLine(ImVec2(r.Min.x, y), ImVec2(number_right, y), kit::DIM_TEXT, pt(1));
        dl->AddLine(ImVec2(x, y), ImVec2(carry_right, y), kit::DIM_TEXT, pt(1));
    }
    // The carry has a fixed column of 90 points and a gap of 8.
    x += pt(90 + 8);
    // Tests whether a value is present, not what it is: a counted shot gets a dot, amber for
    // another club than the one asked and green otherwise.
    if (look.other_club) {
        dl->AddCircleFilled(ImVec2(x + pt(4), y), pt(3.5f), *look.other_club ? AMBER : GREEN);
        x += pt(8 + 8);
        text_left(dl, kit::Face::body, 13, ImVec2(x, y), kit::TEXT, look.note);
    } else {
        text_left(dl, kit::Face::body, 13, ImVec2(x, y), kit::DIM_TEXT, look.note);
    }
}

void last_shots(const Rect& list, bool failed, const std::vector<runner::LastShot>& shots, size_t rows,
                const units::Distance& unit) {
    ImGui::SetCursorScreenPos(im(list.min));
    // No vertical gap: last_shots_place reckons with exactly 18 points for the head and 21 for
    // each row, and any spacing would push the last row out of the area.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(pt(8), 0));
    // Scrolling is off because the number of rows was chosen to fit.
    ImGui::BeginChild("training-last-shots", ImVec2(list.width(), list.height()), false,
                      ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoBackground);
    const ImRect head = take_row(18);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const std::string_view title = i18n::tr(text::LAST_SHOTS);
    text_left(dl, kit::Face::cond, 14, ImVec2(head.Min.x, head.GetCenter().y + pt(3.5f)), kit::LABEL_TEXT, title);
    // The message stands 8 points after the title in the same row, so it takes no height from the
    // shots.
    if (failed)
        text_left(dl, kit::Face::body, 12,
                  ImVec2(head.Min.x + pt(kit::text_points(title, 14, kit::Face::cond) + 8), head.GetCenter().y), AMBER,
                  i18n::tr(text::TAKE_BACK_FAILED));
    // Measured over the rows shown before any is drawn, since one long number widens the cell for
    // all of them.
    float number_width = 56;
    for (size_t i = 0; i < rows && i < shots.size(); ++i)
        number_width = std::max(number_width, kit::text_points(last_shot_look(shots[i], unit).number, 13, kit::Face::body));
    for (size_t i = 0; i < rows && i < shots.size(); ++i) last_shot_row(shots[i], unit, number_width);
    ImGui::EndChild();
    ImGui::PopStyleVar();
}

}  // namespace

// The layout is reckoned in points and turned into pixels where something is drawn. The button
// states are worked out once, ahead of both panels, so width and caption come from the same state.
void running_panel(Frame& frame, const Rect& body_px, const runner::View& view, const runner::SessionView& s) {
    const Rect body = to_points(body_px);
    const Button pause = pause_button(view, s);
    const Button take_back = take_back_button(view, s);
    const Button finish = finish_button(s);
    // A button keeps its width while it says that it waits.
    const auto caption = [](std::string_view text, std::string_view waiting) {
        return std::max(kit::text_points(i18n::tr(text), 19, kit::Face::cond),
                        kit::text_points(i18n::tr(waiting), 19, kit::Face::cond));
    };
    const RunningLayout layout =
        running_layout(body, kit::text_points(i18n::tr(text::TAKE_BACK), 19, kit::Face::cond),
                       s.paused ? kit::text_points(i18n::tr(pause.text), 19, kit::Face::cond)
                                : caption(text::PAUSE, text::PAUSING),
                       s.paused, caption(text::FINISH, text::FINISHING));

    // The buttons are drawn inside the panels' content areas, which lie over them: a button
    // under another window's area would never see the pointer.
    panel(to_pixels(layout.left), running_title(s), 8, [&] {
        const PanelStyle style;
        if (!view.loaded) {
            hint(text::LOADING);
        } else if (layout.clubs_height > 0) {
            // Asked for only above 0, because ImGui takes a child height of 0 as all the space
            // that is left.
            ImGui::BeginChild("training-clubs", ImVec2(0, pt(layout.clubs_height)), false);
            clubs_list(s);
            ImGui::EndChild();
        }
        // Drawn while the history loads too; skip_button disables it then and gives the reason.
        if (button(frame, to_pixels(layout.skip), skip_button(view, s)))
            frame.training.send(runner::Command::of(Kind::SkipClub));
    });

    panel(to_pixels(layout.right), now_title(view, s), 2, [&] {
        const float content_bottom = now_content(view, s);
        // now_content returns pixels, while the layout is in points, so the scale is divided out
        // first.
        const LastShotsPlace place = last_shots_place(layout, content_bottom / kit::scale(), s.last_shots.size());
        if (place.list) {
            // Without room for the list, its message about a failed TAKE BACK would be lost, so
            // the branch below draws it alone.
            last_shots(to_pixels(*place.list), s.take_back_failed, s.last_shots, place.rows, frame.unit);
        } else if (s.take_back_failed) {
            // `note` marks the bottom of the line and AddText wants its top, hence the 12 points
            // taken off.
            ImFont* f = kit::font(kit::Face::body, 12);
            const std::string_view note = i18n::tr(text::TAKE_BACK_FAILED);
            ImGui::GetWindowDrawList()->AddText(f, pt(12), ImVec2(pt(place.note.x), pt(place.note.y) - pt(12)), AMBER,
                                                note.data(), note.data() + note.size());
        }
        if (button(frame, to_pixels(layout.take_back), take_back))
            frame.training.send(runner::Command::of(Kind::TakeBack));
        // Follows the caption: pause_button offers RESUME only when the session is paused. While a
        // pause waits the button is disabled.
        if (button(frame, to_pixels(layout.pause), pause))
            frame.training.send(runner::Command::of(s.paused ? Kind::Resume : Kind::Pause));
        if (button(frame, to_pixels(layout.finish), finish))
            frame.training.send(runner::Command::of(Kind::Finish));
    });
}

}  // namespace premium::training
