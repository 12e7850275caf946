// The overlay page's tabs: which overlays there are to edit, their labels, and how the bar with
// the arrangement button and the tabs fits the card's heading row.
#include <algorithm>

#include <fmt/format.h>

#include "core/i18n/i18n.h"
#include "core/text/texts.h"
#include "core/text/unicode.h"
#include "core/ui/overlay/page.h"

namespace kestrin::ui::overlay {
namespace {

std::size_t characters(std::string_view text) {
    return static_cast<std::size_t>(std::ranges::count_if(text, [](char c) { return (c & 0xC0) != 0x80; }));
}

constexpr float TAB_GAP = 16;

float labels_width(const std::vector<TabEntry>& tabs, const Measure& measure) {
    float w = 0;
    for (const TabEntry& t : tabs) w += measure(kit::Face::cond, 15, t.label);
    return w + TAB_GAP * static_cast<float>(tabs.size() > 0 ? tabs.size() - 1 : 0);
}

}  // namespace

std::vector<TabEntry> page_tabs(std::size_t tile_overlays, const std::vector<extension::KindRef>& kinds, bool compact) {
    std::vector<TabEntry> out;
    out.push_back({std::nullopt, "+"});
    for (std::size_t i = tile_overlays; i-- > 0;) {
        std::string label = tile_overlays < 3 ? i18n::fill(i18n::tr("TILE {n}"), "{n}", std::to_string(i + 1))
                                              : std::to_string(i + 1);
        out.push_back({PageTab::tile(i), std::move(label)});
    }
    for (std::size_t i = kinds.size(); i-- > 0;)
        out.push_back({PageTab::extension(i), text::to_upper(compact ? kinds[i]->short_label() : kinds[i]->name())});
    out.push_back({PageTab::status(), std::string(i18n::tr("STATUS"))});
    return out;
}

PageTab valid_tab(PageTab tab, std::size_t tile_overlays, std::size_t kinds) {
    switch (tab.kind) {
        case PageTab::Kind::Status: return PageTab::status();
        case PageTab::Kind::Tile: return tab.index < tile_overlays ? tab : PageTab::status();
        case PageTab::Kind::Extension: return tab.index < kinds ? tab : PageTab::status();
    }
    return PageTab::status();
}

PageTab tab_after_removal(std::size_t i, std::size_t left) {
    if (i > 0) return PageTab::tile(i - 1);
    if (left > 0) return PageTab::tile(0);
    return PageTab::status();
}

namespace {

// The heading as the card draws it: "cond" 15 with 1.5 points after each character. The button
// starts 24 points before it (the icon) and ends 20 points after it (the ▾).
float button_right_for(std::string_view heading, const Measure& measure) {
    return 58 + measure(kit::Face::cond, 15, heading) + 1.5f * static_cast<float>(characters(heading));
}

// The tabs beside a button that ends at out.button_right: full labels, else compact ones, else
// the selected tab, "+" and the others from the right as many as fit beside "…".
void lay_tabs(BarPlace& out, float card_width, std::size_t tile_overlays, const std::vector<extension::KindRef>& kinds,
              PageTab selected, const Measure& measure) {
    const float tabs_right = card_width - 16;
    const float room = tabs_right - (out.button_right + 12);
    std::vector<TabEntry> tabs = page_tabs(tile_overlays, kinds, false);
    out.compact = labels_width(tabs, measure) > room;
    if (out.compact) tabs = page_tabs(tile_overlays, kinds, true);
    std::vector<float> widths;
    for (const TabEntry& t : tabs) widths.push_back(measure(kit::Face::cond, 15, t.label));
    std::vector<bool> shown(tabs.size(), true);
    if (labels_width(tabs, measure) > room) {
        // Too many tabs even in short form: keep what the user is on and the add tab, then fill
        // from the right; the first that does not fit sends it and all after it to the menu.
        std::vector<std::size_t> order;
        for (std::size_t k = 0; k < tabs.size(); ++k)
            if (tabs[k].tab == selected) order.push_back(k);
        for (std::size_t k = 0; k < tabs.size(); ++k)
            if (tabs[k].tab != selected) order.push_back(k);
        shown.assign(tabs.size(), false);
        float used = measure(kit::Face::cond, 15, text::ELLIPSIS);
        for (const std::size_t k : order) {
            if (used + TAB_GAP + widths[k] > room) break;
            used += TAB_GAP + widths[k];
            shown[k] = true;
        }
    }
    kit::RightToLeft row{tabs_right, TAB_GAP};
    out.tabs.clear();
    out.more.reset();
    for (std::size_t k = 0; k < tabs.size(); ++k) {
        if (!shown[k]) {
            out.tabs.emplace_back(std::nullopt);
            continue;
        }
        const float left = row.take(widths[k]);
        out.tabs.emplace_back(std::pair{left, left + widths[k]});
    }
    if (std::ranges::find(shown, false) != shown.end()) {
        const float w = measure(kit::Face::cond, 15, text::ELLIPSIS);
        const float left = row.take(w);
        out.more = std::pair{left, left + w};
    }
}

}  // namespace

BarPlace bar_place(float card_width, std::string_view heading, std::size_t tile_overlays,
                   const std::vector<extension::KindRef>& kinds, PageTab selected, const Measure& measure) {
    BarPlace out;
    out.heading = heading;
    out.button_right = button_right_for(heading, measure);
    lay_tabs(out, card_width, tile_overlays, kinds, selected, measure);

    // The name gives way to the tab the user is on and "+" (and "…" for the others), never the
    // other way round: a name too long for them is cut with "…" to the room they leave.
    const std::vector<TabEntry> tabs = page_tabs(tile_overlays, kinds, out.compact);
    float needed = 0;
    std::size_t kept = 0;
    bool lost = false;
    for (std::size_t k = 0; k < tabs.size(); ++k)
        if (!tabs[k].tab || *tabs[k].tab == selected) {
            needed += measure(kit::Face::cond, 15, tabs[k].label) + TAB_GAP;
            ++kept;
            lost |= !out.tabs[k];
        }
    if (!lost) return out;
    if (kept < tabs.size()) needed += measure(kit::Face::cond, 15, text::ELLIPSIS) + TAB_GAP;
    const float button_end = card_width - 16 - (needed - TAB_GAP) - 12;
    const auto fits = [&](std::string_view h) { return button_right_for(h, measure) <= button_end; };
    out.heading = text::shortened(heading, fits).value_or(std::string());
    out.cut = out.heading != heading;
    out.button_right = button_right_for(out.heading, measure);
    lay_tabs(out, card_width, tile_overlays, kinds, selected, measure);
    return out;
}

}  // namespace kestrin::ui::overlay
