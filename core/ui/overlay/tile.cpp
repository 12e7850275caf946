// Tile overlays: an explorer tile drawn read-only in its own overlay window over this session's
// shots, with the shot that arrived last marked fresh for a while.
#include <fmt/format.h>

#include "core/club/club.h"
#include "core/text/texts.h"
#include "core/text/unicode.h"
#include "core/ui/overlay/overlay.h"
#include "core/ui/ui.h"

namespace kestrin::ui::overlay {

std::optional<std::pair<ShotId, double>> FreshShot::update(const std::vector<history::ShotRecord>& session,
                                                           clock::Instant now) {
    std::optional<ShotId> last;
    if (!session.empty()) last = ShotId{session.back().time, session.back().shot_number};
    // The shots already there when the first frame looks are not news.
    if (seen && last && newest != last) fresh = std::pair{*last, now};
    newest = last;
    seen = true;
    if (!fresh) return std::nullopt;
    const double age = std::chrono::duration<double>(now - fresh->second).count();
    if (age > FRESH_SECONDS) {
        fresh.reset();
        return std::nullopt;
    }
    return std::pair{fresh->first, age};
}

std::vector<history::ShotRecord> shots_shown(const std::vector<history::ShotRecord>& session,
                                             const std::optional<std::string>& club, bool club_only) {
    if (!club_only || !club) return session;
    std::vector<history::ShotRecord> out;
    for (const auto& shot : session)
        if (shot.club_code && *shot.club_code == *club) out.push_back(shot);
    return out;
}

std::string tile_heading(std::string_view tile_name, const std::optional<std::string>& club, bool club_only) {
    if (club_only && club)
        return text::to_upper(fmt::format("{} {} {}", tile_name, text::MIDDLE_DOT, club::name(*club)));
    return text::to_upper(tile_name);
}

void tile_overlay_body(App& app, const Rect& content, std::size_t index, const settings::TileOverlay& tile,
                       const std::vector<history::ShotRecord>& session, const std::optional<std::string>& club,
                       TileFlags flags) {
    (void)index;
    (void)flags;
    app.fresh_shot.update(session, app.clock->now());
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 min(content.min.x, content.min.y), max(content.max.x, content.max.y);
    dl->AddRectFilled(min, max, at_opacity(CARD, tile.opacity), kit::pt(8));
    dl->AddRect(min, max, LINE, kit::pt(8), 0, kit::pt(1));
    const std::string heading = tile_heading(tile.tile.kind, club, tile.club_only);
    kit::draw_text_centred_y(dl, kit::font(kit::Face::cond, 14), kit::pt(14), ImVec2(min.x + kit::pt(10), min.y + kit::pt(14)),
                             LABEL, heading);
    dl->AddLine(ImVec2(min.x, min.y + kit::pt(28)), ImVec2(max.x, min.y + kit::pt(28)), LINE, kit::pt(1));
}

}  // namespace kestrin::ui::overlay
