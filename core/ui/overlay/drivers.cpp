// The three per-frame drivers of the overlay windows: which windows exist this frame, with which
// title, size, position and mouse pass-through, and storing the spot of a window dropped by hand.
#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "core/ui/overlay/overlay.h"
#include "core/ui/ui.h"

namespace kestrin::ui::overlay {

using settings::OverlayPos;

namespace {

constexpr float WINDOW_MARGIN = 2;  // round the content, on every side

// The area when the window layer knows no screen: the monitor from the origin.
Rect area_or_monitor(Desk& desk, Vec2 monitor) {
    // Without a known room the monitor's size is multiplied by the zoom: 1280 by 720 at 1.5 gives
    // an area of 1920 by 1080.
    if (auto room = desk.screen_room()) return *room;
    return Rect{{0, 0}, monitor * desk.zoom()};
}

// The stored pair of a window: its first declaration.
const std::pair<Vec2, Vec2>& first_rect(std::map<OverlayWindow, std::pair<Vec2, Vec2>>& rects, OverlayWindow window,
                                        Vec2 pos, Vec2 size) {
    // try_emplace leaves an existing entry alone, so later frames get the first position and size
    // back however much the ones passed in have changed. The reference stays valid while other
    // windows are added, as a std::map does not move its entries.
    return rects.try_emplace(window, pos, size).first->second;
}

bool moving_is(const std::optional<Moving>& moving, OverlayWindow window) {
    return moving && moving->window == window;
}

// A drop counts only while its window is the one being moved: one left when that move ended
// (its window gone, another window's move begun) is forgotten, never stored later.
void forget_stale_drop(std::optional<std::pair<OverlayWindow, Vec2>>& dropped, const std::optional<Moving>& moving) {
    if (dropped && !moving_is(moving, dropped->first)) dropped.reset();
}

// A drop of this window reported by its content, taken out of the application's slot.
std::optional<Vec2> take_drop(std::optional<std::pair<OverlayWindow, Vec2>>& dropped, const std::optional<Moving>& moving,
                              OverlayWindow window) {
    // Taking empties the slot, so a drop is acted on once. A drop of another window that is still
    // being moved is left in place for that window's own call.
    forget_stale_drop(dropped, moving);
    if (!dropped || dropped->first != window) return std::nullopt;
    const Vec2 p = dropped->second;
    dropped.reset();
    return p;
}

Vec2 status_content_size(const StatusCells& cells, const Measure& measure) {
    // Used with the desk's measure to size the window beforehand and with the fonts' measure while
    // painting, so both sizes come from the same layout.
    const CellLayout layout = paint_cells(cells, measure);
    return {content_width(layout), layout.height};
}

// Declares one tile or extension window for this frame. It answers a value only in the frame that
// takes this window's drop; the caller has to store it.
std::optional<settings::Pair> show_viewport(Pass& pass, Desk& desk, OverlayWindow window, std::string title,
                                            Vec2 content_size, const Placement& placement,
                                            std::function<void(const Rect&)> content) {
    if (placement.pos == OverlayPos::Off) {
        // Forgetting what was last sent makes set_passthrough send the state again when the window
        // comes back.
        pass.passthrough.erase(window);
        return std::nullopt;
    }
    const Vec2 margins{2 * WINDOW_MARGIN, 2 * WINDOW_MARGIN};
    // A window larger than its screen is drawn smaller, to fit it.
    content_size = content_size * fit_factor(content_size, pass.area.size() - margins);
    const Vec2 size = content_size + margins;
    Vec2 pos = place_overlay(pass.placed, pass.area, placement.pos, placement.spot, size);
    const bool moved = moving_is(pass.moving, window);
    // A move may have begun without a position yet; until there is one the window stays where its
    // placement puts it.
    if (moved && pass.moving->at) pos = *pass.moving->at;
    const auto& first = first_rect(pass.overlay_rects, window, pos, size);
    // The window being moved must receive the mouse, so pass-through is off for it alone. `keep`
    // is set for every window here while any move is going on, whereas the status overlay sets it
    // only for its own.
    desk.declare(Declared{
        .window = window,
        .viewport = viewport_id(window),
        .title = std::move(title),
        .declared_pos = first.first,
        .declared_size = first.second,
        .pos = pos,
        .size = size,
        .content_size = content_size,
        .zoom = 1,
        .passthrough = !moved,
        .moved = moved,
        .keep = pass.moving.has_value(),
        .no_window_visible = pass.no_window_visible,
        .draw = std::move(content),
    });
    set_passthrough(desk, pass.passthrough, window, !moved);
    if (auto p = take_drop(pass.dropped, pass.moving, window)) {
        // The move ends before the spot is returned, so windows declared later in the pass already
        // see it as finished. The fractions are worked out from the size declared above, after any
        // shrinking.
        pass.moving.reset();
        return drop_fractions(pass.area, size, *p);
    }
    return std::nullopt;
}

}  // namespace

float usable_scale(float scale) {
    // NaN has to be caught first: std::clamp compares, each comparison with NaN is false, and so
    // it would come back unchanged. The default style's scale stands in for it.
    if (std::isnan(scale)) return settings::OverlayStyle{}.scale;
    return std::clamp(scale, settings::MIN_OVERLAY_SCALE, settings::MAX_OVERLAY_SCALE);
}

Vec2 tile_content_size(float width) {
    const float w = std::isnan(width) ? settings::TileOverlay{}.width
                                      : std::clamp(width, settings::MIN_TILE_OVERLAY_WIDTH, settings::MAX_TILE_OVERLAY_WIDTH);
    // The height is three quarters of the width in whole numbers, with halves rounded up: a width
    // of 330 inside the limits gives 247.5 and so 248.
    return {w, std::round(w * 0.75f)};
}

Vec2 usable_size(Vec2 size) {
    // Zero, negative and NaN sides become 1 and an infinite one becomes the maximum, so later
    // divisions by a side have a positive, finite number.
    const auto side = [](float v) { return std::isnan(v) ? 1.0f : std::clamp(v, 1.0f, MAX_OVERLAY_SIDE); };
    return {side(size.x), side(size.y)};
}

// The index is part of the id, so a window's identity follows its place in the list. The three
// forms differ, which keeps a tile and an extension with the same index apart.
std::string viewport_id(OverlayWindow window) {
    switch (window.kind) {
        case OverlayWindow::Kind::Status: return "overlay";
        case OverlayWindow::Kind::Tile: return fmt::format("tile-overlay-{}", window.index);
        case OverlayWindow::Kind::Extension: return fmt::format("extension-overlay-{}", window.index);
    }
    return {};
}

void set_passthrough(Desk& desk, std::map<OverlayWindow, bool>& sent, OverlayWindow window, bool on) {
    // Only a change is sent. The map holds the last value sent for each window, so a caller that
    // stops showing a window must erase its entry to have the next state sent.
    if (auto it = sent.find(window); it != sent.end() && it->second == on) return;
    desk.set_passthrough(viewport_id(window), on);
    sent[window] = on;
}

void show_status_overlay(App& app, Desk& desk) {
    const OverlayWindow window = OverlayWindow::status();
    // Cleared before any early return, so a hidden status overlay leaves no rect behind for which
    // show_tile_overlays would reserve room.
    app.status_rect.reset();
    // The first driver of the frame: a move ended since the last one takes its drop with it.
    forget_stale_drop(app.dropped, app.moving);
    const settings::Settings& s = app.settings;
    const std::optional<Vec2> a = anchor(s.overlay);
    if (!a) {
        // A window that is no longer shown cannot be dropped, so its move ends here; a move of
        // another window is left alone.
        if (moving_is(app.moving, window)) app.moving.reset();
        app.passthrough.erase(window);
        return;
    }
    // The last size known is kept for frames in which the desk has none. Until a first one arrives
    // there is nothing to place the window by, and nothing is declared.
    if (auto m = desk.monitor_size()) app.monitor_size = m;
    if (!app.monitor_size) return;

    const settings::OverlayStyle& style = s.overlay_style;
    const StatusCells cells = status_cells(style, s.metric, s.meters, desk.overlay_snapshot());
    const Vec2 content = status_content_size(cells, desk.measure());
    const Rect area = area_or_monitor(desk, *app.monitor_size);
    // Takes the larger of the size measured now and the one noted by the last paint, side by side,
    // so the window is too small for neither.
    const Vec2 unscaled{std::max(content.x, app.status_size.x) + 2 * WINDOW_MARGIN,
                        std::max(content.y, app.status_size.y) + 2 * WINDOW_MARGIN};
    // At its scale, or smaller where that would not fit the screen.
    const float wanted = usable_scale(style.scale);
    // The fit is tested at the wanted scale. If 1200 by 100 is wanted at 2, it needs a width of
    // 2400; an area 1920 wide gives a factor of 0.8, a scale of 1.6 and a window exactly 1920
    // wide.
    const float scale = wanted * fit_factor(unscaled * wanted, area.size());
    const Vec2 size = unscaled * scale;

    const bool moved = moving_is(app.moving, window);
    Vec2 pos;
    if (moved && app.moving->at) {
        pos = *app.moving->at;
    } else {
        // Never stacked: the status overlay claims its position first, in the tile pass.
        Placed none;
        pos = place_overlay(none, area, s.overlay, s.overlay_spot, size);
    }
    const auto& first = first_rect(app.overlay_rects, window, pos, size);
    // The window re-measures its cells each frame; its content size may grow the next frame.
    App* owner = &app;
    desk.declare(Declared{
        .window = window,
        .viewport = viewport_id(window),
        .title = std::string(STATUS_TITLE),
        .declared_pos = first.first,
        .declared_size = first.second,
        .pos = pos,
        .size = size,
        .content_size = Vec2{std::max(content.x, app.status_size.x), std::max(content.y, app.status_size.y)},
        .zoom = scale,
        .passthrough = !moved,
        .moved = moved,
        .keep = moved,
        .no_window_visible = app.no_window_visible,
        .draw =
            [owner, cells](const Rect& rect) {
                // Notes the size measured with the window's own fonts. The next call of this
                // driver reads it, so a difference from the desk's measure is made good one frame
                // later.
                owner->status_size = status_content_size(cells, font_measure());
                paint_status_overlay(ImGui::GetWindowDrawList(), rect, cells);
            },
    });
    // The tile pass reads this to keep its windows clear, so this driver has to run before it in
    // the frame.
    app.status_rect = Rect::at(pos, size);
    set_passthrough(desk, app.passthrough, window, !moved);

    if (auto p = take_drop(app.dropped, app.moving, window)) {
        // The move is over before the spot is stored, so the next frame places the window by its
        // settings again and no longer by the moving position.
        app.moving.reset();
        store_spot(app.settings, app.saved, SpotOwner{window, {}}, drop_fractions(area, size, *p));
    }
}

std::optional<Rect> tile_area(App& app, Desk& desk) {
    const bool tile_moved = app.moving && app.moving->window.kind != OverlayWindow::Kind::Status;
    // In the menu scene tiles and extensions are hidden, except while one of them is being moved.
    // Moving the status overlay does not bring them back.
    if (!tile_moved && desk.scene() == gspro_log::Scene::Menu) return std::nullopt;
    if (auto m = desk.monitor_size()) app.monitor_size = m;
    if (!app.monitor_size) return std::nullopt;
    return area_or_monitor(desk, *app.monitor_size);
}

std::optional<settings::Pair> show_tile_viewport(Pass& pass, Desk& desk, OverlayWindow window, std::string title,
                                                 Vec2 content_size, const Placement& placement,
                                                 std::function<void(const Rect&)> content) {
    return show_viewport(pass, desk, window, std::move(title), content_size, placement, std::move(content));
}

std::optional<settings::Pair> show_extension_viewport(Pass& pass, Desk& desk, OverlayWindow window, std::string title,
                                                      Vec2 content_size, const Placement& placement,
                                                      std::function<void(const Rect&)> content) {
    return show_viewport(pass, desk, window, std::move(title), content_size, placement, std::move(content));
}

// Runs between the other two drivers: it starts from the status overlay's rect and leaves the
// places taken in app.placed for the extensions.
void show_tile_overlays(App& app, Desk& desk) {
    // What every tile window of this frame draws from, copied once and shared by their contents.
    struct Inputs {
        std::vector<settings::TileOverlay> tiles;
        std::vector<history::ShotRecord> session;
        std::optional<std::string> club;
        TileFlags flags;
    };
    // Each window's content holds a share of this block, so the data lasts until the last content
    // is gone, even after this function has returned.
    auto inputs = std::make_shared<Inputs>();
    inputs->tiles = app.settings.tile_overlays;
    const std::vector<settings::TileOverlay>& tiles = inputs->tiles;
    if (app.moving && app.moving->window.kind == OverlayWindow::Kind::Tile) {
        const std::size_t i = app.moving->window.index;
        // Checked before tile_area, because a move left over from a removed or switched-off tile
        // would keep all these windows on screen in the menu.
        if (i >= tiles.size() || tiles[i].pos == OverlayPos::Off) app.moving.reset();
    }
    // Emptied before the early return, so the extension pass cannot pick up the places of an
    // earlier frame.
    app.placed.clear();
    const std::optional<Rect> area = tile_area(app, desk);
    if (!area) return;

    Placed placed;
    // The status overlay takes up its position only while it sits at a fixed one; with a spot of
    // its own it does not push the tiles along.
    if (app.status_rect && !app.settings.overlay_spot) placed[app.settings.overlay] = *app.status_rect;
    Pass pass{placed, app.overlay_rects, app.moving, app.passthrough, app.dropped, *area, app.no_window_visible};

    // Asked for only once it is known that tiles can be shown this frame.
    std::tie(inputs->session, inputs->club) = desk.session_and_club();
    inputs->flags = TileFlags{app.settings.metric, app.settings.meters, app.settings.gspro_results};
    std::vector<std::pair<std::size_t, settings::Pair>> drops;
    App* owner = &app;
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        const settings::TileOverlay& tile = tiles[i];
        const Vec2 content = tile_content_size(tile.width);
        auto drop = show_tile_viewport(pass, desk, OverlayWindow::tile(i), fmt::format("{} {}", TILE_TITLE, i + 1),
                                       content, Placement{tile.pos, tile.spot}, [owner, i, inputs](const Rect& rect) {
                                           tile_overlay_body(*owner, owner->tile_feed, rect, i, inputs->tiles[i],
                                                             inputs->session, inputs->club, inputs->flags);
                                       });
        if (drop) drops.emplace_back(i, *drop);
    }
    app.placed = std::move(placed);
    // Drops are stored after the loop, when all windows have been declared from the same copy of
    // the settings; a new spot counts from the next frame.
    for (const auto& [i, f] : drops) store_spot(app.settings, app.saved, SpotOwner{OverlayWindow::tile(i), {}}, f);
}

void show_extension_overlays(App& app, Desk& desk) {
    // Both lists are copied, so the entry pointers handed out below stay valid even if the
    // application's own lists change during the pass.
    const std::vector<settings::ExtensionOverlay> entries = app.settings.extension_overlays;
    const std::vector<extension::KindRef> kinds = app.overlay_kinds;
    // Finds the settings by id, not by index. The first entry with the id wins, and null means
    // that the extension has no settings and is not shown.
    const auto entry_of = [&](std::string_view id) -> const settings::ExtensionOverlay* {
        for (const auto& e : entries)
            if (e.id == id) return &e;
        return nullptr;
    };
    // Sizes are asked once a frame, in registration order.
    std::vector<std::optional<Vec2>> sizes;
    sizes.reserve(kinds.size());
    for (const auto& kind : kinds) {
        // Asked even for extensions that turn out to be hidden, so that sizes[i] always belongs to
        // kinds[i]. One without a size gets no window.
        const std::optional<Vec2> size = kind->size();
        sizes.push_back(size ? std::optional(usable_size(*size)) : std::nullopt);
    }

    if (app.moving && app.moving->window.kind == OverlayWindow::Kind::Extension) {
        const std::size_t i = app.moving->window.index;
        const settings::ExtensionOverlay* entry = i < kinds.size() ? entry_of(kinds[i]->id()) : nullptr;
        // The order of the tests matters: an index past the end gives a null entry, so sizes[i] is
        // not read for it.
        if (!entry || entry->pos == OverlayPos::Off || !sizes[i]) app.moving.reset();
    }
    const std::optional<Rect> area = tile_area(app, desk);
    if (!area) return;

    Placed placed = std::move(app.placed);
    // A moved-from container has no promised content, so it is emptied explicitly before the new
    // places are put in.
    app.placed.clear();
    Pass pass{placed, app.overlay_rects, app.moving, app.passthrough, app.dropped, *area, app.no_window_visible};
    std::vector<std::pair<std::string, settings::Pair>> drops;
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        const OverlayWindow window = OverlayWindow::extension(i);
        const settings::ExtensionOverlay* entry = entry_of(kinds[i]->id());
        // The index is not closed up when an extension is skipped, so the others keep their window
        // ids.
        if (!entry || entry->pos == OverlayPos::Off || !sizes[i]) {
            app.passthrough.erase(window);
            continue;
        }
        extension::KindRef kind = kinds[i];
        auto drop = show_extension_viewport(pass, desk, window, fmt::format("{} {}", EXTENSION_TITLE, kind->id()),
                                            *sizes[i], Placement{entry->pos, entry->spot},
                                            [kind](const Rect& rect) { kind->ui(rect); });
        if (drop) drops.emplace_back(std::string(kind->id()), *drop);
    }
    app.placed = std::move(placed);
    // The id says whose spot this is; the index in the window is a fixed 0 for every extension.
    for (const auto& [id, f] : drops)
        store_spot(app.settings, app.saved, SpotOwner{OverlayWindow::extension(0), id}, f);
}

}  // namespace kestrin::ui::overlay
