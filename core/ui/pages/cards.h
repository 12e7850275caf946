#pragma once
// Settings cards that other parts of the program plug into the settings page: the interface a
// card implements, how the cards are placed below the page's fixed cards (two columns, each row
// as tall as its tallest card), and how they are saved with SAVE.
//
// The placement and saving rules are plain functions tested without a window; lay_out_cards
// draws (main thread, inside the settings page's frame).
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/settings/settings.h"

namespace kestrin::ui {

// A settings card. The page owns each card for the program's run and asks it every frame.
class SettingsCard {
public:
    virtual ~SettingsCard() = default;
    // Names the card: its layout identity and the save-failure log line use it.
    virtual std::string name() const = 0;
    // The heading, already translated by the card.
    virtual std::string title() const = 0;
    // Icon kind of the heading (the widget kit's kinds).
    virtual uint8_t icon() const = 0;
    // Draws the card body into the current layout area; gets the last-saved settings copy.
    virtual void ui(settings::Settings& saved) = 0;
    // True while the card holds edits that are not saved.
    virtual bool has_changes() const = 0;
    // Saves the card's edits; an error text when that failed.
    virtual std::optional<std::string> save() = 0;
    // The card's full height in points.
    virtual float height() const = 0;
    // A short text shown after the title.
    virtual std::optional<std::string> badge() const = 0;
    // A reason: when present the card is drawn dimmed and its heading shows the reason on hover.
    virtual std::optional<std::string> greyed() const = 0;
};

using SettingsCards = std::vector<std::unique_ptr<SettingsCard>>;

// A rectangle in points: left, top, right, bottom.
struct Rect {
    float x0 = 0;
    float y0 = 0;
    float x1 = 0;
    float y1 = 0;
    bool operator==(const Rect&) const = default;
};

// The column layout of cards with these heights at left edge x, top y and width w: columns of
// (w − 10) / 2 with 10 points between them, cards taken two at a time in order, every card of a
// row as tall as the row's tallest, rows 10 points apart. Negative or NaN heights count as 0.
std::vector<Rect> card_rects(std::span<const float> heights, float x, float y, float w);
// The height those rows need below the fixed cards: 0 for none, else the sum of (row height + 10).
float cards_height(std::span<const float> heights);
// The same for the cards themselves (asks each card's height).
float extension_cards_height(const SettingsCards& cards);

// The card heading: the title, or "{title} {badge}".
std::string card_heading(const SettingsCard& card);
// The heading's hover text: the heading, and the greyed reason on a line below when there is one.
std::string card_hover(std::string_view heading, const std::optional<std::string>& greyed);

// Saves every card that has changes, in order. Each failure is logged as
// ` Could not save the settings of "{name}": {error}`; the first error is returned.
std::optional<std::string> save_extension_cards(const SettingsCards& cards);

// Draws every card in its place, 10 points below y (y is the fixed cards' bottom). x, y and w are
// screen pixels (points times the interface scale).
void lay_out_cards(SettingsCards& cards, settings::Settings& saved, float x, float y, float w);

}  // namespace kestrin::ui
