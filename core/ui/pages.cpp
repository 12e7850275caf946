// Page order, start page and the tab row's placement.
#include <algorithm>
#include <fmt/format.h>

#include "core/ui/ui.h"

namespace kestrin::ui {
namespace {

// Works out the order of the pages, the page to start on and the position of each tab, without
// drawing anything. Sections are merged into the core pages by rank, which is a page's index in
// CORE_ORDER, and page ownership moves from both input lists into the merged one. The tab row is
// then computed from label texts and a measuring function passed in, from right to left.
std::optional<size_t> core_rank(std::string_view id) {
    for (size_t i = 0; i < CORE_ORDER.size(); ++i)
        if (CORE_ORDER[i] == id) return i;
    return std::nullopt;
}

}  // namespace

PageList place_sections(PageList core, PageList sections, const std::function<void(std::string_view)>& log) {
    // Dereferenced without a check, so CORE_ORDER must contain "overlay".
    const size_t overlay = *core_rank("overlay");
    // For each section: the rank of the core page it follows.
    std::vector<std::pair<size_t, std::unique_ptr<page::Page>>> placed;
    for (auto& section : sections) {
        // A section that names no page to follow keeps this rank silently; one that names an
        // unknown page keeps it too, but is logged.
        size_t rank = overlay;
        if (auto after = section->after()) {
            if (auto r = core_rank(*after)) {
                rank = *r;
            } else if (log) {
                log(fmt::format("The page \"{}\" names no core page to sit after (\"{}\"); it goes after Overlay",
                                section->id(), *after));
            }
        }
        placed.emplace_back(rank, std::move(section));
    }
    // Stable, so sections that follow the same core page keep the order they were given in.
    std::stable_sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    PageList out;
    // Moves out the sections up to the given rank, or all that remain for nullopt. A moved-out
    // pointer is null, which is how later calls skip it.
    auto flush_up_to = [&](std::optional<size_t> rank) {
        for (auto& [r, page] : placed)
            if (page && (!rank || r <= *rank)) out.push_back(std::move(page));
    };
    for (auto& page : core) {
        // Sections that follow a core page before this one that is not built come first.
        const auto rank = core_rank(page->id());
        // With core pages of rank 0 and 2 built, a section of rank 1 is placed here, ahead of page
        // 2. Rank 0 is excluded because subtracting 1 would wrap around.
        if (rank && *rank > 0) flush_up_to(*rank - 1);
        out.push_back(std::move(page));
        if (rank) flush_up_to(*rank);
    }
    // Picks up sections whose core page ranks after the last one built.
    flush_up_to(std::nullopt);
    return out;
}

// Returns 0 for a null or unknown id, and also for an empty list, so the result is an index only
// if there are pages.
size_t start_page(const PageList& pages, const char* wanted) {
    if (!wanted) return 0;
    for (size_t i = 0; i < pages.size(); ++i)
        if (pages[i]->id() == wanted) return i;
    return 0;
}

// A path that is already set is kept; otherwise the first one found is taken.
void take_found_launcher(settings::Settings& working, const std::vector<std::filesystem::path>& found) {
    if (!working.launcher_path && !found.empty()) working.launcher_path = found.front();
}

TabRow layout_tabs(const std::vector<std::pair<std::string, std::optional<std::string>>>& labels, float bar_right,
                   const std::function<float(std::string_view)>& measure, float left_limit) {
    TabRow row;
    row.tabs.resize(labels.size());
    std::vector<float> widths(labels.size());
    float texts = 0;
    for (size_t k = 0; k < labels.size(); ++k) {
        row.tabs[k].text = labels[k].second ? fmt::format("{} {}", labels[k].first, *labels[k].second) : labels[k].first;
        texts += widths[k] = measure(row.tabs[k].text);
    }
    float gap = 28.0f;
    if (labels.size() > 1) {
        // Spare room is shared between the gaps. Widths 60, 80 and 100 with bar_right 500 and
        // left_limit 200 leave 36, so each gap is 18. The clamp keeps gaps from 12 to 28, and at
        // 12 the row may reach past left_limit.
        const float room = (bar_right - 18.0f - 6.0f) - left_limit - texts;
        gap = std::clamp(room / static_cast<float>(labels.size() - 1), 12.0f, 28.0f);
    }
    float r = bar_right - 18.0f;
    // Continuing that example, the last text spans 382 to 482 and its area 376 to 488, and the
    // next text ends at 364.
    for (size_t k = labels.size(); k-- > 0;) {
        TabPlace& tab = row.tabs[k];
        const float w = widths[k];
        tab.text_right = r;
        tab.text_left = r - w;
        tab.area_left = r - w - 6.0f;
        tab.area_right = r + 6.0f;
        r -= w + gap;
    }
    row.next_right = r;
    return row;
}

}  // namespace kestrin::ui
