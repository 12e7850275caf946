// Settings cards: placement and saving.
#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "core/log/log.h"
#include "core/ui/pages/cards.h"

namespace kestrin::ui {
namespace {

// Places settings cards two to a row and saves the changed ones. Positions and total height are
// computed separately but share the same row height and gap, so a change to the row rule must
// reach both. Saving is independent of placement and goes through the cards themselves.
constexpr float GAP = 10.0f;

// The tallest card sets the row's height. Infinite and NaN heights are skipped, and a row without
// a positive height gets 0.
float row_height(std::span<const float> heights, size_t first, size_t count) {
    float h = 0.0f;
    for (size_t k = first; k < first + count; ++k)
        if (std::isfinite(heights[k]) && heights[k] > h) h = heights[k];
    return h;
}

std::vector<float> heights_of(const SettingsCards& cards) {
    std::vector<float> out;
    out.reserve(cards.size());
    for (const auto& c : cards) out.push_back(c->height());
    return out;
}

}  // namespace

std::vector<Rect> card_rects(std::span<const float> heights, float x, float y, float w) {
    // Two columns with one gap between: a width of 410 gives columns of 200, starting at x and x +
    // 210.
    const float c = (w - GAP) / 2.0f;
    std::vector<Rect> out;
    out.reserve(heights.size());
    float top = y;
    for (size_t first = 0; first < heights.size(); first += 2) {
        // The last row of an odd number holds one card, which keeps its half width.
        const size_t count = std::min<size_t>(2, heights.size() - first);
        const float h = row_height(heights, first, count);
        for (size_t j = 0; j < count; ++j) {
            const float left = x + static_cast<float>(j) * (c + GAP);
            out.push_back({left, top, left + c, top + h});
        }
        // Heights 50, 80 and 30 from y = 0 give a first row 80 tall and a second starting at 90.
        top += h + GAP;
    }
    return out;
}

// Counts a gap after the last row too: heights 50, 80 and 30 make 80 + 10 + 30 + 10 = 130.
float cards_height(std::span<const float> heights) {
    float total = 0.0f;
    for (size_t first = 0; first < heights.size(); first += 2)
        total += row_height(heights, first, std::min<size_t>(2, heights.size() - first)) + GAP;
    return total;
}

float extension_cards_height(const SettingsCards& cards) {
    const auto heights = heights_of(cards);
    return cards_height(heights);
}

std::string card_heading(const SettingsCard& card) {
    if (auto badge = card.badge()) return fmt::format("{} {}", card.title(), *badge);
    return card.title();
}

std::string card_hover(std::string_view heading, const std::optional<std::string>& greyed) {
    if (!greyed) return std::string(heading);
    return fmt::format("{}\n{}", heading, *greyed);
}

// One failure does not stop the rest from being saved. Each is logged, but only the first is
// returned; nullopt means no save failed.
std::optional<std::string> save_extension_cards(const SettingsCards& cards) {
    std::optional<std::string> first;
    for (const auto& card : cards) {
        if (!card->has_changes()) continue;
        if (auto e = card->save()) {
            log::info(fmt::format(" Could not save the settings of \"{}\": {}", card->name(), *e));
            // The move comes after logging, which still reads the message.
            if (!first) first = std::move(e);
        }
    }
    return first;
}

}  // namespace kestrin::ui
