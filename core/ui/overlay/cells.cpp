// The status overlay's grid: which cells a style shows, their texts, colours and widths, and how
// the columns are laid out.
#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "core/club/club.h"
#include "core/i18n/i18n.h"
#include "core/num/num.h"
#include "core/ui/overlay/overlay.h"
#include "core/ui/play/play.h"

namespace kestrin::ui::overlay {

namespace {

// Turns a style and a snapshot of the live state into cells, then into positions. status_cells
// formats the pin distance and calls build_cells, which asks cell_value for the content of each
// item and settles pictures and doubled figures. paint_cells then places the resulting columns
// from left to right with widths from cell_width, and content_width reads the total from the last
// entry. Text is measured through the Measure passed in, so the layout code itself does not depend
// on a font.
constexpr std::string_view DASH = NO_VALUE;  // "–"

bool is_picture(std::optional<OverlayItem> item) {
    return item == OverlayItem::ImpactSide || item == OverlayItem::ImpactTop;
}

std::optional<Glyph> glyph_of(OverlayItem item) {
    switch (item) {
        case OverlayItem::BallSpeed: return Glyph::BallSpeed;
        case OverlayItem::ClubSpeed: return Glyph::ClubSpeed;
        case OverlayItem::Smash: return Glyph::Smash;
        case OverlayItem::Spin: return Glyph::Spin;
        case OverlayItem::Pin: return Glyph::Pin;
        case OverlayItem::Tempo: return Glyph::Tempo;
        default: return std::nullopt;
    }
}

// The cells a misread reason puts in doubt.
bool in_doubt(history::Misread reason, OverlayItem item) {
    switch (reason) {
        case history::Misread::Spin: return item == OverlayItem::Spin;
        case history::Misread::Launch: return item == OverlayItem::Vla;
        case history::Misread::Direction: return item == OverlayItem::Hla;
        case history::Misread::SpinAxis: return item == OverlayItem::SpinAxis;
        // Smash is ball speed divided by club speed, so a doubtful ratio casts doubt on the club
        // speed as well.
        case history::Misread::Smash: return item == OverlayItem::ClubSpeed || item == OverlayItem::Smash;
    }
    return false;
}

std::string speed_text(double mph, const SpeedUnit& unit) {
    return fmt::format("{} {}", num(1, mph * unit.factor), unit.unit);
}

std::string degrees(std::string_view label, double v) { return fmt::format("{} {}°", label, num(1, v)); }

// An empty slot gives no cell at all, whereas an item without a value still gives a cell, showing
// a dash.
std::optional<Cell> cell_of(const ValueContext& context, std::optional<OverlayItem> item) {
    if (!item) return std::nullopt;
    return cell_value(context, *item);
}

// The four status words, translated.
constexpr std::array<std::string_view, 4> STATUS_WORDS = {"READY", "NO R10", "NO GSPRO", "NOT READY"};

}  // namespace

std::string_view item_name(OverlayItem item) {
    switch (item) {
        case OverlayItem::Status: return i18n::tr("Status");
        case OverlayItem::Club: return i18n::tr("Club");
        case OverlayItem::BallSpeed: return i18n::tr("Ball Speed");
        case OverlayItem::ClubSpeed: return i18n::tr("Club Speed");
        case OverlayItem::Smash: return i18n::tr("Smash Factor");
        case OverlayItem::Spin: return i18n::tr("Total Spin");
        case OverlayItem::Vla: return "VLA";
        case OverlayItem::Hla: return "HLA";
        case OverlayItem::SpinAxis: return i18n::tr("Spin Axis");
        case OverlayItem::Tempo: return i18n::tr("Tempo");
        case OverlayItem::Pin: return i18n::tr("Distance to the pin");
        case OverlayItem::Battery: return i18n::tr("Battery");
        case OverlayItem::ImpactSide: return i18n::tr("Impact from the side");
        case OverlayItem::ImpactTop: return i18n::tr("Impact from above");
    }
    return {};
}

std::pair<ImU32, std::string> readiness(uint8_t r10_code, bool gspro_linked) {
    // The ui:: qualifier is needed, because the plain name would find this function instead of the
    // one that returns a Readiness.
    const Readiness r = ui::readiness(r10_code, gspro_linked);
    return {tone_colour(r.tone), r.text};
}

// The distance comes in as metres whichever unit is shown; 150 becomes about 164.04 before it is
// formatted as yards.
std::string pin_text(double metres, bool meters) {
    if (meters) return fmt::format("{} m", num(0, metres));
    return fmt::format("{} yd", num(0, metres * 1.093613));
}

// Status, battery and pictures return early, since they carry no text or sample. For the rest,
// each case sets a sample and fills text only if its data is there, and a text left empty becomes
// a dash.
Cell cell_value(const ValueContext& context, OverlayItem item) {
    Cell cell;
    cell.item = item;
    switch (item) {
        case OverlayItem::Status: cell.kind = Cell::Kind::Status; return cell;
        case OverlayItem::Battery:
            cell.kind = Cell::Kind::Battery;
            cell.battery = context.battery;
            return cell;
        case OverlayItem::ImpactSide:
        case OverlayItem::ImpactTop: cell.kind = Cell::Kind::Picture; return cell;
        default: break;
    }
    cell.glyph = glyph_of(item);
    const SpeedUnit unit = speed_unit(context.metric);
    const auto& shot = context.shot;
    std::optional<std::string> text;
    switch (item) {
        case OverlayItem::Club:
            // A sample is a wide typical value that cell_width measures along with the real text,
            // so the cell does not grow and shrink as ordinary values change.
            cell.sample = club::name("PW");
            cell.colour = FIGURE;
            // The club comes from the context and not from the shot, so it can be shown before the
            // first shot.
            if (context.club) text = club::name(*context.club);
            break;
        case OverlayItem::BallSpeed:
            // The factor of 1.0 keeps the sample at 288.8 in either unit; only the unit's name
            // varies.
            cell.sample = speed_text(288.8, SpeedUnit{unit.unit, 1.0});
            if (shot) text = speed_text(shot->ball.Speed, unit);
            break;
        case OverlayItem::ClubSpeed:
            cell.sample = speed_text(288.8, SpeedUnit{unit.unit, 1.0});
            // A shot may come without club data, so both levels are checked before the speed is
            // read.
            if (shot && shot->club) text = speed_text(shot->club->Speed, unit);
            break;
        case OverlayItem::Smash:
            cell.sample = "8.88";
            if (shot && shot->club) text = smash_text(shot->ball.Speed, shot->club->Speed);
            break;
        case OverlayItem::Spin:
            cell.sample = "18888";
            if (shot) text = num(0, shot->ball.TotalSpin);
            break;
        case OverlayItem::Vla:
            cell.sample = "VLA -88.8°";
            if (shot) text = degrees("VLA", shot->ball.VLA);
            break;
        case OverlayItem::Hla:
            cell.sample = "HLA -88.8°";
            if (shot) text = degrees("HLA", shot->ball.HLA);
            break;
        case OverlayItem::SpinAxis:
            cell.sample = fmt::format("{} -88.8°", i18n::tr("Axis"));
            if (shot) text = degrees(i18n::tr("Axis"), shot->ball.SpinAxis);
            break;
        case OverlayItem::Tempo:
            cell.sample = "8.8 : 1";
            if (shot) text = tempo_text(shot->tempo);
            break;
        case OverlayItem::Pin:
            cell.sample = fmt::format("{} m", num(0, 888));
            if (shot) text = context.pin;
            break;
        default: break;
    }
    cell.text = text.value_or(std::string(DASH));
    // A doubtful figure keeps its text and only changes colour. This follows the switch so that
    // amber replaces a colour set there.
    if (shot && shot->misread && in_doubt(*shot->misread, item)) cell.colour = AMBER;
    return cell;
}

StatusCells build_cells(const settings::OverlayStyle& style, bool metric, const LinkState& link,
                        const std::optional<std::string>& club, std::optional<uint8_t> battery,
                        const std::optional<state::LastShot>& shot, const std::optional<std::string>& pin) {
    StatusCells out;
    out.opacity = style.opacity;
    out.one_line = style.one_line;
    const bool linked = link.gspro_code == 1;
    std::tie(out.status_colour, out.status) = readiness(link.r10_code, linked);
    // A missing link outranks an undelivered shot, and with neither the detail is left as it was.
    // With another r10_code the device's own status text is shown instead.
    if (link.r10_code == 2) {
        if (!linked) out.detail = std::string(i18n::tr("GSPro not connected"));
        else if (shot && !shot->delivered) out.detail = std::string(i18n::tr("Last shot NOT delivered to GSPro"));
    } else {
        out.detail = i18n::tr_detail(link.r10_status);
    }
    if (shot) {
        ImpactFigures f;
        // Attack and path are filled only from club data; the other figures come from the ball and
        // are set for any shot.
        if (shot->club) {
            f.attack = shot->club->AngleOfAttack;
            f.path = shot->club->Path;
        }
        f.spin_axis = shot->ball.SpinAxis;
        f.hla = shot->ball.HLA;
        f.vla = shot->ball.VLA;
        out.impact = f;
    }

    const ValueContext context{club, battery, pin, shot, metric};
    // Each pass adds exactly one output column, even for an empty one, so an index into
    // out.columns is also an index into style.layout. paint_cells passes that index on in its
    // entries.
    for (const settings::Column& column : style.layout) {
        const auto [a, b] = column;
        // A picture takes the whole column, and what the other slot holds is not shown. If both
        // slots hold pictures, the first wins; one found in the second slot is moved to the first.
        if (is_picture(a)) {
            out.columns.push_back({cell_value(context, *a), std::nullopt});
        } else if (is_picture(b)) {
            out.columns.push_back({cell_value(context, *b), std::nullopt});
        } else if (a && *a != OverlayItem::Status && b == a) {
            // The check on a keeps two empty slots, which compare equal, away from the dereference
            // of an empty optional.
            Cell cell = cell_value(context, *a);
            // A battery shown twice stays a battery; only figures grow across both rows.
            if (cell.kind == Cell::Kind::Value) cell.kind = Cell::Kind::Double;
            out.columns.push_back({std::move(cell), std::nullopt});
        } else {
            out.columns.push_back({cell_of(context, a), cell_of(context, b)});
        }
    }
    return out;
}

StatusCells status_cells(const settings::OverlayStyle& style, bool metric, bool meters,
                         const state::OverlaySnapshot& snap) {
    std::optional<std::string> pin;
    if (snap.to_pin) pin = pin_text(*snap.to_pin, meters);
    StatusCells cells = build_cells(style, metric, LinkState{snap.r10_status, snap.r10_code, snap.gspro_code},
                                    snap.player_club, snap.battery, snap.last_shot, pin);
    // Must follow build_cells, whose general message for this same case is replaced here by the
    // link's own status text.
    if (snap.r10_code == 2 && snap.gspro_code != 1) {
        cells.detail = i18n::tr_detail(snap.gspro_status);
        cells.detail_colour = AMBER;
    }
    return cells;
}

// Takes a fresh snapshot; the overload above serves callers that already hold one.
StatusCells status_cells(const settings::OverlayStyle& style, bool metric, bool meters) {
    return status_cells(style, metric, meters, state::overlay_snapshot());
}

float cell_width(const Cell& cell, std::string_view status_word, bool one_line, const Measure& measure) {
    const auto wider = [&](kit::Face face, float size) {
        return std::max(measure(face, size, cell.text), measure(face, size, cell.sample));
    };
    switch (cell.kind) {
        case Cell::Kind::Status: {
            const float size = one_line ? 20.0f : 24.0f;
            float w = measure(kit::Face::cond, size, status_word);
            // All the status words are measured in translation, along with the current one, so the
            // cell keeps its width when the status changes.
            for (std::string_view word : STATUS_WORDS) w = std::max(w, measure(kit::Face::cond, size, i18n::tr(word)));
            return w + 16;
        }
        case Cell::Kind::Value: return wider(kit::Face::body, 14) + (cell.glyph ? 22.0f : 0.0f);
        case Cell::Kind::Double:
            // On one line there is no second row to grow into, so a doubled figure is measured
            // like a plain one.
            if (one_line) return wider(kit::Face::body, 14) + (cell.glyph ? 22.0f : 0.0f);
            return wider(kit::Face::cond, 30) + (cell.glyph ? 26.0f : 0.0f);
        case Cell::Kind::Battery: return measure(kit::Face::body, 13, "100 %") + 32;
        case Cell::Kind::Picture: return one_line ? 34.0f : 126.0f;
    }
    return 0;
}

// Works out positions only and draws nothing. The one-line form gives each slot its own entry with
// row 0 or 1; the two-row form gives one entry per column with row -1. Skipped columns leave gaps
// in the column indexes.
CellLayout paint_cells(const StatusCells& cells, const Measure& measure) {
    constexpr float EMPTY = 44;
    CellLayout layout;
    const auto width_of = [&](const std::optional<Cell>& cell) {
        return cell ? cell_width(*cell, cells.status, cells.one_line, measure) : EMPTY;
    };
    float x = 18;
    if (cells.one_line) {
        layout.height = 40;
        for (std::size_t c = 0; c < cells.columns.size(); ++c) {
            const CellColumn& column = cells.columns[c];
            if (!cells.show_empty && !column[0] && !column[1]) continue;
            for (int row = 0; row < 2; ++row) {
                const auto& cell = column[static_cast<std::size_t>(row)];
                if (!cell && !cells.show_empty) continue;
                const float w = width_of(cell);
                layout.entries.push_back({c, row, x, w});
                // With widths 60 and 50 the first two cells start at 18 and 94, and the next at
                // 160.
                x += w + 16;
            }
        }
        return layout;
    }
    bool picture = false;
    for (std::size_t c = 0; c < cells.columns.size(); ++c) {
        const CellColumn& column = cells.columns[c];
        if (!cells.show_empty && !column[0] && !column[1]) continue;
        const auto whole = [](const std::optional<Cell>& cell) {
            return cell && (cell->kind == Cell::Kind::Picture || cell->kind == Cell::Kind::Double);
        };
        float w = 0;
        // A whole cell alone sets the width. Otherwise the wider slot does, and an empty slot
        // counts as 44, so a figure 30 wide above an empty slot still gets a column of 44.
        if (whole(column[0])) w = width_of(column[0]);
        else if (whole(column[1])) w = width_of(column[1]);
        else w = std::max(width_of(column[0]), width_of(column[1]));
        picture = picture || (column[0] && column[0]->kind == Cell::Kind::Picture) ||
                  (column[1] && column[1]->kind == Cell::Kind::Picture);
        layout.entries.push_back({c, -1, x, w});
        x += w + 24;
    }
    // One picture anywhere raises the height of the whole overlay.
    layout.height = picture ? 96.0f : 72.0f;
    return layout;
}

float content_width(const CellLayout& layout) {
    // The same sum as below with nothing placed: the starting 18 plus 16 and 4.
    if (layout.entries.empty()) return 38;
    const LayoutEntry& last = layout.entries.back();
    // Measured from the last entry and not from the running x, which already includes a gap after
    // it. A last cell at 94 with width 50.3 gives 164.3, rounded up to 165 so that no fraction is
    // cut off.
    return std::ceil(last.x + last.width + 16 + 4);
}

Measure font_measure() {
    return [](kit::Face face, float points, std::string_view text) {
        return kit::text_points(text, points, face);
    };
}

}  // namespace kestrin::ui::overlay
