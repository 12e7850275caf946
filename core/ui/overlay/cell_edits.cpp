// The status overlay's cells as the overlay page edits them: the column editor's choices and the
// moves of a dragged cell. Column 0 holds the status in its first slot; nothing here moves,
// replaces or removes it.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "core/ui/overlay/page.h"

namespace kestrin::ui::overlay {
namespace {

using settings::OverlayItem;

// Edits a layout held as a list of two-slot columns, in place, working out a column's form from
// its two slots each time it is needed. Two paths run through the code. The editor gets the menu
// for one slot from editor_entries, and choose_entry applies the picked entry to a column and row.
// A drag goes from the painted cells through column_boundaries and drop_target to a target that
// move_layout carries out. Inserting or erasing a column shifts those after it, so an index taken
// before an edit may name another column afterwards.
bool is_impact(const std::optional<OverlayItem>& item) {
    return item == OverlayItem::ImpactSide || item == OverlayItem::ImpactTop;
}

// The items the editor offers, in menu order; the impact pictures follow apart.
constexpr std::array<OverlayItem, 11> OFFERED = {
    OverlayItem::Club, OverlayItem::BallSpeed, OverlayItem::ClubSpeed, OverlayItem::Smash,
    OverlayItem::Spin, OverlayItem::Vla,       OverlayItem::Hla,       OverlayItem::SpinAxis,
    OverlayItem::Tempo, OverlayItem::Pin,      OverlayItem::Battery,
};

std::optional<OverlayItem>& slot(Column& column, int r) { return column[r == 0 ? 0 : 1]; }
const std::optional<OverlayItem>& slot(const Column& column, int r) { return column[r == 0 ? 0 : 1]; }

}  // namespace

// Pictures are tested first, so one in either slot makes the column Impact whatever the other
// holds. The check that column[0] is set matters because two empty optionals compare equal:
// without it an empty column would count as Double.
ColumnForm column_form(const Column& column) {
    if (is_impact(column[0]) || is_impact(column[1])) return ColumnForm::Impact;
    if (column[0] && column[1] == column[0]) return ColumnForm::Double;
    return ColumnForm::Normal;
}

std::vector<EditorEntry> editor_entries(const std::vector<Column>& layout, std::size_t c, int r) {
    std::vector<EditorEntry> out;
    if (c >= layout.size()) return out;
    const std::optional<OverlayItem> cur = slot(layout[c], r);
    for (OverlayItem item : OFFERED) out.push_back({EditorEntry::Kind::Item, item, cur == item});
    if (c != 0) {
        out.push_back({EditorEntry::Kind::Separator, std::nullopt, false});
        for (OverlayItem item : {OverlayItem::ImpactSide, OverlayItem::ImpactTop})
            out.push_back({EditorEntry::Kind::Item, item, cur == item});
    }
    out.push_back({EditorEntry::Kind::Separator, std::nullopt, false});
    out.push_back({EditorEntry::Kind::Empty, std::nullopt, !cur});
    if (c != 0) {
        if (cur && !is_impact(cur))
            out.push_back({EditorEntry::Kind::DoubleHeight, std::nullopt,
                           layout[c][0] == cur && layout[c][1] == cur});
        out.push_back({EditorEntry::Kind::RemoveColumn, std::nullopt, false});
    }
    return out;
}

void choose_entry(std::vector<Column>& layout, std::size_t c, int r, const EditorEntry& entry) {
    if (c >= layout.size()) return;
    Column& column = layout[c];
    const ColumnForm form = column_form(column);
    const std::optional<OverlayItem> cur = slot(column, r);
    switch (entry.kind) {
        case EditorEntry::Kind::Item: {
            if (!entry.item || *entry.item == OverlayItem::Status) return;
            const OverlayItem w = *entry.item;
            // Column 0 keeps its status: it never takes a picture, and only its second slot changes.
            if (c == 0 && (is_impact(w) || r == 0)) return;
            // Column 0 comes first so that no whole-column assignment can overwrite its status.
            // Elsewhere, picking Tempo turns {Spin, Spin} into {Tempo, Tempo} and {ImpactTop,
            // empty} into {Tempo, empty}, while {Spin, Pin} with r = 1 becomes {Spin, Tempo}.
            if (c == 0) slot(column, r) = w;
            else if (is_impact(w) || form == ColumnForm::Impact) column = {w, std::nullopt};
            else if (form == ColumnForm::Double) column = {w, w};
            else slot(column, r) = w;
            return;
        }
        case EditorEntry::Kind::Empty:
            if (c == 0) {
                if (r != 0) slot(column, r).reset();
            } else if (form != ColumnForm::Normal) {
                // A picture or doubled item goes as a whole: clearing one slot of {Spin, Spin}
                // would leave a single Spin behind. The emptied column stays in the layout.
                column = {std::nullopt, std::nullopt};
            } else {
                slot(column, r).reset();
            }
            return;
        case EditorEntry::Kind::DoubleHeight:
            if (c == 0 || !cur || is_impact(cur)) return;
            // A toggle: {Spin, Spin} goes back to {Spin, empty}, and {Spin, Pin} with r = 1
            // becomes {Pin, Pin}, which drops Spin.
            if (column[0] == cur && column[1] == cur) column = {cur, std::nullopt};
            else column = {cur, cur};
            return;
        case EditorEntry::Kind::RemoveColumn:
            if (c != 0) layout.erase(layout.begin() + static_cast<std::ptrdiff_t>(c));
            return;
        case EditorEntry::Kind::Separator: return;
    }
}

// Gives the left edge of each painted column, in column order, and the right end of them all. With
// columns 0 and 2 painted over 18 to 80 and 104 to 150, the boundaries are 0 at 18, 2 at 104 and 3
// at 150.
std::vector<DropTarget> column_boundaries(const std::vector<PreviewCell>& cells) {
    std::map<std::size_t, float> left;
    float right = -std::numeric_limits<float>::infinity();
    for (const PreviewCell& cell : cells) {
        auto [at, fresh] = left.emplace(cell.column, cell.rect.min.x);
        if (!fresh) at->second = std::min(at->second, cell.rect.min.x);
        right = std::max(right, cell.rect.max.x);
    }
    std::vector<DropTarget> out;
    for (const auto& [column, x] : left) out.push_back({DropTarget::Kind::Boundary, column, 0, x});
    if (!left.empty()) out.push_back({DropTarget::Kind::Boundary, left.rbegin()->first + 1, 0, right});
    return out;
}

// A boundary within reach wins over the cell under the pointer, as long as the pointer is level
// with the cells. With reach 8 and a boundary at 104, a pointer at 100 inserts there even though
// it is still over a cell.
std::optional<DropTarget> drop_target(const std::vector<PreviewCell>& cells, Vec2 pointer, std::size_t column, int row,
                                      float reach) {
    if (cells.empty()) return std::nullopt;
    float top = std::numeric_limits<float>::infinity(), bottom = -top;
    for (const PreviewCell& cell : cells) {
        top = std::min(top, cell.rect.min.y);
        bottom = std::max(bottom, cell.rect.max.y);
    }
    if (pointer.y >= top && pointer.y <= bottom) {
        std::optional<DropTarget> best;
        for (const DropTarget& b : column_boundaries(cells)) {
            const float d = std::abs(b.x - pointer.x);
            if (d <= reach && (!best || d < std::abs(best->x - pointer.x))) best = b;
        }
        if (best) return best;
    }
    for (const PreviewCell& cell : cells) {
        const Rect& r = cell.rect;
        if (pointer.x < r.min.x || pointer.x >= r.max.x || pointer.y < r.min.y || pointer.y >= r.max.y) continue;
        if (cell.column == column && cell.row == row) return std::nullopt;
        return DropTarget{DropTarget::Kind::Cell, cell.column, cell.row, 0};
    }
    return std::nullopt;
}

void move_layout(std::vector<Column>& layout, std::size_t column, int row, const DropTarget& target) {
    const std::size_t n = layout.size();
    const auto is_status = [](std::size_t c, int r) { return c == 0 && r == 0; };
    if (column >= n || is_status(column, row)) return;

    if (target.kind == DropTarget::Kind::Cell) {
        const std::size_t c2 = target.column;
        if (c2 >= n || is_status(c2, target.row)) return;
        // Single slots trade places only when neither column is whole; otherwise the two columns
        // swap entirely, and nothing happens if one of them is column 0.
        if (!whole_column(layout[column]) && !whole_column(layout[c2])) {
            std::swap(slot(layout[column], row), slot(layout[c2], target.row));
        } else if (column != 0 && c2 != 0) {
            std::swap(layout[column], layout[c2]);
        }
        return;
    }

    const std::size_t b = target.column;
    if (b < 1 || b > n) return;
    if (whole_column(layout[column])) {
        if (column == 0) return;
        const Column moved = layout[column];
        layout.erase(layout.begin() + static_cast<std::ptrdiff_t>(column));
        // Boundaries count in the layout before the erase. Moving column 1 of A B C D to boundary
        // 3 leaves A C D and inserts at 2, giving A C B D; moving column 3 to boundary 1 needs no
        // correction and gives A D B C.
        const std::size_t at = column < b ? b - 1 : b;
        layout.insert(layout.begin() + static_cast<std::ptrdiff_t>(at), moved);
        return;
    }
    const std::optional<OverlayItem> item = slot(layout[column], row);
    if (!item) return;
    slot(layout[column], row).reset();
    layout.insert(layout.begin() + static_cast<std::ptrdiff_t>(b), Column{item, std::nullopt});
    // The insertion pushes the source one place right unless it lies before the boundary: an item
    // taken from column 2 to boundary 1 leaves its old column at index 3. That column is dropped
    // if the move emptied it.
    const std::size_t source = column < b ? column : column + 1;
    if (source != 0 && !layout[source][0] && !layout[source][1])
        layout.erase(layout.begin() + static_cast<std::ptrdiff_t>(source));
}

}  // namespace kestrin::ui::overlay
