// Tile overlays: an explorer tile drawn read-only in its own overlay window over this session's
// shots (or the current club's), under a heading, with the shot that arrived last marked fresh.
#include <fmt/format.h>

#include "core/club/club.h"
#include "core/text/texts.h"
#include "core/text/unicode.h"
#include "core/ui/overlay/overlay.h"
#include "core/ui/ui.h"

namespace kestrin::ui::overlay {

namespace {

// The list tile overlay `index` shows, made again only when its scope, shots or values changed.
std::shared_ptr<const explorer::ShotList> list_for(TileLists& lists, std::size_t index,
                                                   const std::vector<history::ShotRecord>& session,
                                                   std::vector<std::size_t> indices, bool gspro_results,
                                                   explorer::FlightStore& flights) {
    if (!lists.scope || lists.session != session) {
        lists.session = session;
        lists.scope = explorer::make_scope(session, flights);
    }
    TileLists::Shown& shown = lists.shown[index];
    if (!shown.list || shown.scope != lists.scope || shown.indices != indices || shown.gspro_results != gspro_results) {
        shown.list = explorer::make_list(lists.scope, indices, gspro_results);
        shown.scope = lists.scope;
        shown.indices = std::move(indices);
        shown.gspro_results = gspro_results;
    }
    return shown.list;
}

}  // namespace

std::vector<std::size_t> shots_shown(const std::vector<history::ShotRecord>& session,
                                     const std::optional<std::string>& club, bool club_only) {
    std::vector<std::size_t> out;
    out.reserve(session.size());
    for (std::size_t i = 0; i < session.size(); ++i) {
        const auto& code = session[i].club_code;
        // Shots without a club code never match a club.
        if (!club_only || !club || (code && *code == *club)) out.push_back(i);
    }
    return out;
}

std::string tile_heading(std::string_view tile_name, const std::optional<std::string>& club, bool club_only) {
    if (club_only && club)
        return text::to_upper(fmt::format("{} {} {}", tile_name, text::MIDDLE_DOT, club::name(*club)));
    return text::to_upper(tile_name);
}

void tile_overlay_body(App& app, TileFeed& feed, const Rect& content, std::size_t index,
                       const settings::TileOverlay& tile, const std::vector<history::ShotRecord>& session,
                       const std::optional<std::string>& club, TileFlags flags) {
    const clock::Instant now = app.clock->now();
    std::optional<explorer::ShotKey> newest;
    if (!session.empty()) newest = explorer::ShotKey::of(session.back());
    explorer::track_fresh(feed.fresh_shot, feed.newest_shot, newest, now);

    const auto list = list_for(feed.lists, index, session, shots_shown(session, club, tile.club_only),
                               flags.gspro_results, *app.summary_cache);
    explorer::TileView view;
    view.list = list;
    view.tile_key = explorer::overlay_tile_key(index);
    if (feed.fresh_shot) {
        view.fresh = feed.fresh_shot->shot;
        view.fresh_age = explorer::fresh_age(*feed.fresh_shot, now);
    }
    view.focus = list->shots.empty() ? nullptr : list->shots.back();
    view.states = &app.tile_state;
    view.metric = flags.metric;
    view.meters = flags.meters;
    view.gspro_results = flags.gspro_results;
    view.all_time = false;
    view.overlay = true;

    ImDrawList* dl = ImGui::GetWindowDrawList();
    const ImVec2 min(content.min.x, content.min.y), max(content.max.x, content.max.y);
    dl->AddRectFilled(min, max, at_opacity(CARD, tile.opacity), kit::pt(8));
    dl->AddRect(min, max, LINE, kit::pt(8), 0, kit::pt(1));
    const std::string heading = tile_heading(explorer::tile_name(tile.tile.kind), club, tile.club_only);
    kit::draw_text_centred_y(dl, kit::font(kit::Face::cond, 14), kit::pt(14),
                             ImVec2(min.x + kit::pt(10), min.y + kit::pt(14)), LABEL, heading);
    dl->AddLine(ImVec2(min.x, min.y + kit::pt(28)), ImVec2(max.x, min.y + kit::pt(28)), LINE, kit::pt(1));

    // A copy: what the tile would change (its options, a shot it excludes) is dropped, for an
    // overlay tile is read-only.
    settings::Tile copy = tile.tile;
    explorer::tile_body(ImVec2(min.x + kit::pt(8), min.y + kit::pt(32)), ImVec2(max.x - kit::pt(8), max.y - kit::pt(6)),
                        copy, view);
}

}  // namespace kestrin::ui::overlay
