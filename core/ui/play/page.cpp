// The play page's drawing: paints what the view-model decided, in the page's layout area.
#include <algorithm>
#include <fmt/format.h>

#include "core/i18n/i18n.h"
#include "core/log/log.h"
#include "core/ui/kit/kit.h"
#include "core/ui/overlay/page.h"
#include "core/ui/play/play.h"
#include "imgui_internal.h"

namespace kestrin::ui {

using kit::tooltip;
namespace {

using kit::Face;
using kit::pt;

constexpr ImU32 BOX_FILL = kit::rgb(22, 33, 58);
constexpr ImU32 BOX_LINE = kit::rgb(34, 49, 79);
constexpr ImU32 DIM = kit::rgb(127, 143, 176);
constexpr ImU32 TEXT = kit::rgb(214, 222, 238);
constexpr ImU32 WHITE = kit::rgb(255, 255, 255);

ImU32 colour(Tone tone) { return tone_colour(tone); }

// A text laid out on one line in a face at a size in points: its font, pixel size and extent.
struct Laid {
    ImFont* font;
    float size;
    ImVec2 extent;
};
Laid lay(Face face, float points, std::string_view text) {
    ImFont* f = kit::font(face, points);
    const float size = pt(points);
    const ImVec2 extent = kit::text_size(f, size, text);
    return {f, size, extent};
}

void paint(ImDrawList* dl, const Laid& t, ImVec2 top_left, ImU32 c, std::string_view text) {
    dl->AddText(t.font, t.size, top_left, c, text.data(), text.data() + text.size());
}

// Both centres of the text at the point.
void text_centred(ImDrawList* dl, Face face, float points, ImVec2 centre, ImU32 c, std::string_view text) {
    const Laid t = lay(face, points, text);
    paint(dl, t, ImVec2(centre.x - t.extent.x / 2, centre.y - t.extent.y / 2), c, text);
}

// Left edge at x, vertical centre at y; answers the text's width.
float text_left_centre(ImDrawList* dl, Face face, float points, ImVec2 left_centre, ImU32 c, std::string_view text) {
    const Laid t = lay(face, points, text);
    paint(dl, t, ImVec2(left_centre.x, left_centre.y - t.extent.y / 2), c, text);
    return t.extent.x;
}

void box(ImDrawList* dl, ImVec2 min, ImVec2 max) {
    dl->AddRectFilled(min, max, BOX_FILL);
    kit::stroke_inside(dl, min, max, 0, BOX_LINE, pt(1));
}

// An area that only senses the pointer, under a fixed id; true while hovered.
bool hover_area(std::string_view salt, ImVec2 min, ImVec2 max) {
    const ImGuiID id = ImGui::GetID(salt.data(), salt.data() + salt.size());
    if (!ImGui::ItemAdd(ImRect(min, max), id)) return false;
    return ImGui::IsItemHovered();
}


void arrangement_button(page::PageContext& context, const std::string& text, float right, float heading_cy) {
    const Laid t = lay(Face::body, 13, text);
    const ImVec2 min(right - t.extent.x - pt(16), heading_cy - t.extent.y / 2 - pt(2));
    const ImVec2 max(right, heading_cy + t.extent.y / 2 - pt(2));
    // Over the heading's row: it takes no layout space.
    const ImGuiID id = ImGui::GetID("play-arrangement");
    const ImRect bb(min, max);
    bool hovered = false, held = false, clicked = false;
    if (ImGui::ItemAdd(bb, id)) clicked = ImGui::ButtonBehavior(bb, id, &hovered, &held);
    const ImU32 c = hovered ? WHITE : TEXT;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    paint(dl, t, min, c, text);
    const ImVec2 p(right - pt(5), heading_cy - pt(2));
    dl->AddTriangleFilled(ImVec2(p.x - pt(4), p.y - pt(2)), ImVec2(p.x + pt(4), p.y - pt(2)), ImVec2(p.x, p.y + pt(3)), c);
    if (hovered) {
        tooltip(i18n::tr("Arrangement of the overlays"));
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }
    // The overlay page's menu, with the arrangements only.
    overlay::arrangement_menu(context, "play-arrangement-menu", clicked, overlay::Vec2{min.x, max.y}, false, nullptr,
                              clock::system());
}

// Moves the layout cursor down by `points` beyond the item spacing.
void space(float points) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::SetCursorScreenPos(ImVec2(at.x, at.y + pt(points)));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Helpers

Area section_heading(std::string_view text) {
    ImFont* f = kit::font(Face::cond, 15);
    const float size = pt(15);
    const float spacing = pt(1.5f);
    const ImVec2 extent(kit::spaced_width(f, size, text, spacing), size);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(extent);
    kit::draw_spaced(ImGui::GetWindowDrawList(), f, size, at, DIM, text, spacing);
    return {at, ImVec2(at.x + extent.x, at.y + extent.y)};
}

void value_tiles(const TileRow& tiles) {
    const float width = ImGui::GetContentRegionAvail().x;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(width, pt(80)));
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float w = (width - pt(15)) / 6;
    for (size_t i = 0; i < tiles.size(); ++i) {
        const float left = at.x + static_cast<float>(i) * (w + pt(3));
        dl->AddRectFilled(ImVec2(left, at.y), ImVec2(left + w, at.y + pt(80)), BOX_FILL);
        const float cx = left + w / 2;
        if (tiles[i].value) text_centred(dl, Face::cond, 40, ImVec2(cx, at.y + pt(39.75f)), WHITE, *tiles[i].value);
        else text_centred(dl, Face::cond, 40, ImVec2(cx, at.y + pt(39.75f)), DIM, NO_VALUE);
        text_centred(dl, Face::body, 13.5f, ImVec2(cx, at.y + pt(65)), TEXT, tiles[i].label);
    }
}

void battery_gauge(ImDrawList* dl, uint8_t level, float right, float cy) {
    const std::string text = battery_text(level);
    const Laid t = lay(Face::body, 13, text);
    const float tx = right - t.extent.x;
    kit::stroke_inside(dl, ImVec2(tx - pt(34), cy - pt(6)), ImVec2(tx - pt(10), cy + pt(6)), pt(2), TEXT, pt(1.2f));
    dl->AddRectFilled(ImVec2(tx - pt(10), cy - pt(3)), ImVec2(tx - pt(7.5f), cy + pt(3)), TEXT, pt(1));
    const ImVec2 charge(tx - pt(32), cy - pt(4));
    dl->AddRectFilled(charge, ImVec2(charge.x + pt(battery_fill(level)), charge.y + pt(8)), colour(battery_tone(level)),
                      pt(1));
    paint(dl, t, ImVec2(tx, cy - t.extent.y / 2), TEXT, text);
}

// ---------------------------------------------------------------------------------------------
// The page

void draw_play_page(page::PageContext& context, const PlayInputs& inputs) {
    settings::Settings& saved = context.saved;
    const PlaySnapshot snap = play_snapshot();
    const bool metric = saved.metric;
    const float page_right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;

    // BALL
    const Area heading = section_heading(i18n::tr("BALL"));
    if (auto text = ui::arrangement_button(saved))
        arrangement_button(context, *text, page_right, (heading.min.y + heading.max.y) / 2);
    value_tiles(ball_tiles(snap.last_shot, metric));
    space(10);

    // CLUB
    section_heading(i18n::tr("CLUB"));
    value_tiles(club_tiles(snap.last_shot, metric));
    space(12);

    // Bottom row.
    const float width = ImGui::GetContentRegionAvail().x;
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(width, pt(108)));
    const float x0 = at.x, y0 = at.y, x1 = at.x + width, y1 = at.y + pt(108);
    ImDrawList* dl = ImGui::GetWindowDrawList();

    // The simulator's player: club and hand.
    {
        const ImVec2 min(x0, y0), max(x0 + pt(104), y0 + pt(52.5f));
        dl->AddRectFilled(min, max, BOX_FILL);
        text_centred(dl, Face::body, 16, ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2), WHITE,
                     club_tile_text(snap.player_club));
    }
    {
        const ImVec2 min(x0, y0 + pt(55.5f)), max(x0 + pt(104), y1);
        dl->AddRectFilled(min, max, BOX_FILL);
        const float cx = (min.x + max.x) / 2, cy = (min.y + max.y) / 2;
        text_centred(dl, Face::cond, 24, ImVec2(cx, cy - pt(2.25f)), WHITE, hand_text(snap.handed));
        text_centred(dl, Face::body, 12, ImVec2(cx, cy + pt(12.75f)), TEXT, i18n::tr("Hand"));
    }

    // Actions.
    {
        const ActionState test = test_shot_action(snap.link_up());
        if (kit::button(ImVec2(x0 + pt(118), y0), ImVec2(x0 + pt(318), y0 + pt(52.5f)), i18n::tr("TEST SHOT IN 3 S"), 1,
                        false, test.enabled, test.tooltip) &&
            inputs.link && inputs.make_test_shot)
            start_test_shot(*inputs.link, inputs.make_test_shot);

        const auto launcher = launcher_to_start(saved, context.settings);
        const ActionState start = start_gspro_action(launcher.has_value(), snap.link_up());
        if (kit::button(ImVec2(x0 + pt(118), y0 + pt(55.5f)), ImVec2(x0 + pt(318), y1), i18n::tr("START GSPRO"), 2,
                        false, start.enabled, start.tooltip) &&
            launcher)
            spawn_start_gspro(*launcher, saved.gspro_addr);
    }

    // LAST SHOT
    {
        const float L = x0 + pt(332);
        const ImVec2 min(L, y0), max(x1 - pt(398), y1);
        box(dl, min, max);
        const float cy = (min.y + max.y) / 2;
        text_left_centre(dl, Face::cond, 15, ImVec2(L + pt(14), y0 + pt(21.75f)), DIM, i18n::tr("LAST SHOT"));
        if (!snap.last_shot) {
            text_left_centre(dl, Face::cond, 30, ImVec2(L + pt(14), cy + pt(7.5f)), DIM, NO_VALUE);
            text_left_centre(dl, Face::body, 13, ImVec2(L + pt(14), y1 - pt(18)), DIM, i18n::tr("No shot yet"));
        } else {
            const auto& shot = *snap.last_shot;
            const std::string age = age_text(shot_age_seconds(shot.arrived, clock::system().now()));
            const float age_w = text_left_centre(dl, Face::cond, 30, ImVec2(L + pt(14), cy + pt(7.5f)), WHITE, age);
            text_left_centre(dl, Face::body, 12, ImVec2(L + pt(14) + age_w + pt(10), cy + pt(4)), DIM,
                             sent_text(snap.delivered_count));
            const DeliveryLine line = delivery_line(shot.delivered, shot.misread);
            dl->AddCircleFilled(ImVec2(L + pt(18), y1 - pt(18)), pt(4), colour(line.dot));
            text_left_centre(dl, Face::body, 13, ImVec2(L + pt(30), y1 - pt(18)), TEXT, line.text);
        }
    }

    // TEMPO
    {
        const ImVec2 min(x1 - pt(384), y0), max(x1 - pt(224), y1);
        box(dl, min, max);
        const float cx = (min.x + max.x) / 2, T = y0;
        const std::optional<Tempo> tempo = snap.last_shot ? snap.last_shot->tempo : std::nullopt;
        if (auto ratio = tempo_text(tempo)) text_centred(dl, Face::cond, 38, ImVec2(cx, T + pt(49.5f)), WHITE, *ratio);
        else text_centred(dl, Face::cond, 38, ImVec2(cx, T + pt(49.5f)), DIM, NO_VALUE);
        text_centred(dl, Face::body, 13, ImVec2(cx, T + pt(72)), TEXT, i18n::tr("Tempo"));
        if (auto detail = tempo_detail(tempo)) text_centred(dl, Face::body, 11, ImVec2(cx, T + pt(90)), DIM, *detail);
        if (hover_area("tempo", min, max)) tooltip(i18n::tr("Backswing : downswing (↑ backswing, ↓ downswing)"));
    }

    // STATUS
    {
        const float L = x1 - pt(210), R = x1, T = y0, B = y1;
        box(dl, ImVec2(L, T), ImVec2(R, B));
        const Readiness ready = readiness(snap.r10_code, snap.link_up());
        const ImU32 q = colour(ready.tone);
        const Laid title = lay(Face::cond, 15, i18n::tr("STATUS"));
        paint(dl, title, ImVec2(L + pt(12), T + pt(10)), DIM, i18n::tr("STATUS"));
        if (snap.battery) battery_gauge(dl, *snap.battery, R - pt(12), T + pt(17));
        const float points = readiness_points(ready.text);
        text_centred(dl, Face::cond, points, ImVec2((L + R) / 2, T + pt(52.75f + points / 4)), q, ready.text);
        const float lamp_y = B - pt(20);
        const float r10_x = L + pt(0.3f * 210);
        const float gspro_x = L + pt(0.7f * 210);
        dl->AddCircleFilled(ImVec2(r10_x - pt(22), lamp_y), pt(4.5f), colour(r10_lamp(snap.r10_code)));
        text_left_centre(dl, Face::body, 13, ImVec2(r10_x - pt(13), lamp_y), TEXT, "R10");
        dl->AddCircleFilled(ImVec2(gspro_x - pt(22), lamp_y), pt(4.5f), colour(gspro_lamp(snap.link_up())));
        text_left_centre(dl, Face::body, 13, ImVec2(gspro_x - pt(13), lamp_y), TEXT, "GSPro");
        dl->AddRectFilled(ImVec2(L, B - pt(4)), ImVec2(R, B), q);
        if (hover_area("status", ImVec2(L, T), ImVec2(R, B)))
            tooltip(status_hover(snap.r10_status, snap.gspro_status));
    }
}

}  // namespace kestrin::ui
