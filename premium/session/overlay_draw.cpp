// Painting the gapping-session card: only what `view` decided, at the places the card's layout
// gives (points from the card's top left corner, times the window's scale).
#include <algorithm>
#include <fmt/format.h>

#include "core/i18n/i18n.h"
#include "core/ui/kit/kit.h"
#include "imgui.h"
#include "premium/session/overlay.h"
#include "premium/text/texts.h"

namespace premium::session::overlay {

namespace kit = kestrin::ui::kit;
using kit::pt;

namespace {

constexpr ImU32 GREEN = kit::rgb(61, 220, 106);
constexpr ImU32 AMBER = kit::rgb(242, 179, 61);

// Muted leaves the switch and shares the return below it, so a value that matches no case gets the
// dim colour too.
ImU32 tone_colour(Tone tone) {
    switch (tone) {
        case Tone::Good: return GREEN;
        case Tone::Warn: return AMBER;
        case Tone::Muted: break;
    }
    return kit::DIM_TEXT;
}

// Text whose line box is centred on y, starting at x; returns its right edge.
float text_from(ImDrawList* dl, kit::Face face, float points, float x, float y, ImU32 colour, std::string_view text) {
    ImFont* font = kit::font(face, points);
    const float px = pt(points);
    kit::draw_text_centred_y(dl, font, px, ImVec2(x, y), colour, text);
    return x + kit::text_width(font, px, text);
}

// Text whose line box is centred on y and ends at x; returns its left edge.
float text_to(ImDrawList* dl, kit::Face face, float points, float x, float y, ImU32 colour, std::string_view text) {
    ImFont* font = kit::font(face, points);
    const float px = pt(points);
    const float left = x - kit::text_width(font, px, text);
    kit::draw_text_centred_y(dl, font, px, ImVec2(left, y), colour, text);
    return left;
}

}  // namespace

void paint(const Figure& figure, const Rect& content) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float x0 = content.min.x, y0 = content.min.y, x1 = content.max.x, y1 = content.max.y;
    // Both text margins are 14 points. On a card 300 points wide, text and progress bar run from
    // 14 to 286, which is 272 points.
    const float L = x0 + pt(14), R = x1 - pt(14);
    const auto y = [&](float points) { return y0 + pt(points); };

    // The panel colour at 85 % (premultiplied (9,15,27,217)), and its border.
    dl->AddRectFilled(ImVec2(x0, y0), ImVec2(x1, y1), kit::rgb(11, 18, 32, 217), pt(8));
    kit::stroke_inside(dl, ImVec2(x0, y0), ImVec2(x1, y1), pt(8), kit::CARD_LINE, pt(1));

    text_from(dl, kit::Face::cond, 14, L, y(19.5f), kit::LABEL_TEXT, kestrin::i18n::tr(text::OVERLAY_TITLE));
    // The position shares the title's row but is right-aligned. With no club asked, that corner
    // stays empty.
    if (figure.position) text_to(dl, kit::Face::body, 12, R, y(16), kit::DIM_TEXT, *figure.position);
    kit::crisp_line(dl, ImVec2(x0, y(32)), ImVec2(x1, y(32)), kit::CARD_LINE, pt(1));

    {
        const std::string_view label = kestrin::i18n::tr(text::OVERLAY_MEDIAN);
        ImFont* font = kit::font(kit::Face::body, 11);
        const float px = pt(11);
        // AddText takes the top left corner, not a centre line, so 42 is the label's top. The end
        // pointer is passed because a string_view need not end in a null character.
        dl->AddText(font, px, ImVec2(R - kit::text_width(font, px, label), y(42)), kit::LABEL_TEXT, label.data(),
                    label.data() + label.size());
    }
    // The median is drawn before the headline because its left edge is the limit that the
    // headline's size is worked out from.
    const float M = text_to(dl, kit::Face::cond, 28, R, y(79), kit::WHITE, figure.median);

    // The headline, smaller when it would run into the median.
    const std::string headline = figure.text();
    // The text is measured in pixels at 40 points, then divided by the scale, because
    // headline_size works in points. The edges on the next line are converted for the same reason.
    const float w = kit::text_width(kit::font(kit::Face::cond, 40), pt(40), headline) / kit::scale();
    const float s = headline_size(w, L / kit::scale(), R / kit::scale(), M / kit::scale());
    // The centre moves up as the headline shrinks: 40 points gives 64 + 10 = 74, and 20 points
    // gives 69.
    const float centre = y(64 + s / 4);
    switch (figure.headline.kind) {
        case Headline::Kind::Next: text_from(dl, kit::Face::cond, s, L, centre, AMBER, headline); break;
        case Headline::Kind::AllDone: text_from(dl, kit::Face::cond, s, L, centre, kit::WHITE, headline); break;
        // The club, separator and count are drawn one by one so that the separator can be dimmer.
        // Each piece starts at the right edge returned for the piece before it.
        case Headline::Kind::Asked: {
            float x = text_from(dl, kit::Face::cond, s, L, centre, kit::WHITE, figure.headline.club);
            x = text_from(dl, kit::Face::cond, s, x, centre, kit::DIM_TEXT, text::DOT_JOIN);
            text_from(dl, kit::Face::cond, s, x, centre, kit::WHITE,
                      fmt::format("{}/{}", figure.headline.count, figure.headline.n));
            break;
        }
    }

    // Progress outside 0 to 1 is clamped, so the fill cannot leave its track. At 0.25 on a
    // 300-point card it covers 68 of the 272 points, ending at 82. At 0 no fill is drawn.
    const float p = std::clamp(figure.progress, 0.0f, 1.0f);
    dl->AddRectFilled(ImVec2(L, y(94)), ImVec2(R, y(98)), kit::CARD_LINE, pt(2));
    if (p > 0) dl->AddRectFilled(ImVec2(L, y(94)), ImVec2(L + (R - L) * p, y(98)), kit::ACCENT, pt(2));

    // The status part starts at 108, the card's full height without a line. Its text begins at 30
    // and wraps after 256 points, so it ends at the same 286 as the rest.
    if (figure.line) {
        kit::crisp_line(dl, ImVec2(x0, y(108)), ImVec2(x1, y(108)), kit::CARD_LINE, pt(1));
        dl->AddCircleFilled(ImVec2(x0 + pt(18), y(124.45f)), pt(4), tone_colour(figure.line->first));
        kit::draw_paragraph(dl, kit::font(kit::Face::body, 13), pt(13), ImVec2(x0 + pt(30), y(116)), pt(LINE_WRAP),
                            pt(LINE_HEIGHT), kit::TEXT, figure.line->second);
    }
}

}  // namespace premium::session::overlay
