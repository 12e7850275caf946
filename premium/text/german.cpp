// The training features' German catalogue. German typography as in the core's catalogue; the
// training texts address the player with "du"; a "…" right after a word gets a space before it.
#include "premium/text/german.h"

#include <algorithm>
#include <array>

namespace premium {
namespace {

// Both views point at string literals, which live as long as the program, so the view translate_de
// hands out needs no owner.
struct Entry {
    std::string_view english;
    // Repeats the named placeholders of the English side, such as {upper} and {lower}, because the
    // lookup leaves them unfilled.
    std::string_view german;
};

// Ordered by byte length, then by bytes, so a lookup compares only texts of its own length.
constexpr bool shorter(std::string_view a, std::string_view b) {
    // Length decides first, so "To" (2 bytes) precedes "DONE" (4); at equal length the bytes
    // decide, so "EXPORT" precedes "Remove".
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

constexpr std::array<Entry, 43> CATALOGUE{{
    {"To", "Bis"},
    {"DONE", "FERTIG"},
    {"EDIT", "BEARBEITEN"},
    {"From", "Von"},
    {"Year", "Jahr"},
    {"APPLY", "ANWENDEN"},
    {"EXPORT", "EXPORTIEREN"},
    {"Remove", "Entfernen"},
    {"Season", "Saison"},
    {"Spread", "Streuung"},
    {"CONFIRM", "BESTÄTIGEN"},
    {"Move up", "Nach oben"},
    {"Add club", "Schläger hinzufügen"},
    {"PDF (A4)", "PDF (A4)"},
    {"Custom\u2026", "Eigener Zeitraum \u2026"},
    {"Move down", "Nach unten"},
    {"Loading\u2026", "Lädt \u2026"},
    {"not in Bag", "nicht in der Bag"},
    {"Description", "Beschreibung"},
    {"Image (PNG)", "Bild (PNG)"},
    {"No Bag yet.", "Noch keine Bag."},
    {"Custom range", "Eigener Zeitraum"},
    {"Edit the Bag", "Bag bearbeiten"},
    {"Exporting\u2026", "Exportiert \u2026"},
    {"Last 4 weeks", "Letzte 4 Wochen"},
    {"PDF (Letter)", "PDF (Letter)"},
    {"Gap tolerance", "Lückentoleranz"},
    {"Saved to {path}", "Gespeichert unter {path}"},
    {"overlaps {club}", "überschneidet sich mit {club}"},
    {"Wedges and irons", "Wedges und Eisen"},
    {"not enough shots", "zu wenige Schläge"},
    {"Hybrids and woods", "Hybride und Hölzer"},
    {"Last Gapping session", "Letzte Gapping-Session"},
    {"Save the Gapping card", "Gapping-Karte speichern"},
    {"No shots in this period.", "Keine Schläge in diesem Zeitraum."},
    {"Proposed from your shots:", "Vorschlag aus deinen Schlägen:"},
    {"Dates as YYYY-MM-DD, please.", "Bitte Daten als JJJJ-MM-TT."},
    {"No shots yet: add your clubs.", "Noch keine Schläge: Füge deine Schläger hinzu."},
    {"The first day is after the last.", "Der erste Tag liegt nach dem letzten."},
    {"Gap of {gap} between {upper} and {lower}", "Lücke von {gap} zwischen {upper} und {lower}"},
    {"Export the Gapping card as an image or a PDF", "Gapping-Karte als Bild oder PDF exportieren"},
    {"Middle 80 %: carry {carry}, total {total}, side {side}", "Mittlere 80 %: Carry {carry}, gesamt {total}, Seite {side}"},
    {"The Bag can't be saved: changes are kept until the app quits.", "Die Bag kann nicht gespeichert werden: Änderungen bleiben erhalten, bis du die App beendest."},
}};

constexpr bool ordered_and_unique() {
    // Comparing neighbours is enough because the order is transitive; a repeated key fails too, as
    // neither copy is shorter than the other.
    for (std::size_t i = 1; i < CATALOGUE.size(); ++i)
        if (!shorter(CATALOGUE[i - 1].english, CATALOGUE[i].english)) return false;
    return true;
}
// The binary search in translate_de relies on this order; a misplaced row would otherwise go
// unnoticed and simply not be found.
static_assert(ordered_and_unique(), "the catalogue must be ordered by length, then bytes, without repeats");

}  // namespace

std::optional<std::string_view> translate_de(std::string_view english) {
    const auto it = std::ranges::lower_bound(CATALOGUE, english, shorter, &Entry::english);
    // The search yields the first entry not ordered before the text, which may be a different one:
    // "Done" lands on "EDIT" and gives none. The end test must come first, since a text ordered
    // after the last row has no entry to read.
    if (it == CATALOGUE.end() || it->english != english) return std::nullopt;
    return it->german;
}

}  // namespace premium
