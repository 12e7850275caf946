// The grid of a page of tiles, the first-fit placement and the queued tile edits.
#include <algorithm>
#include <cmath>

#include "core/i18n/i18n.h"
#include "core/ui/explorer/explorer.h"

namespace kestrin::ui::explorer {
namespace {

// A size from the layout, made safe to compute with: a NaN counts as nothing, and no area is
// larger than a million points either way.
double tame(float v) {
    // Tested first because std::clamp hands a NaN back unchanged.
    if (std::isnan(v)) return 0.0;
    return std::clamp(static_cast<double>(v), -1e6, 1e6);
}

// A count from a floating-point value, kept between 2 and MAX_CELLS before converting.
uint32_t count_of(double v) {
    // Written as a negated comparison so that a NaN also ends here.
    if (!(v >= 2.0)) return 2;
    // The limit comes before the cast, since converting a double that uint32_t can't hold is
    // undefined.
    if (v > MAX_CELLS) return MAX_CELLS;
    return static_cast<uint32_t>(v);
}

}  // namespace

// Height decides first: it gives the rows, the rows give the cell height, and the columns are then
// chosen from that height. A column of cells with its gaps fills h, so h + GAP is rows × (cell
// height + GAP); 534 gives 3 rows and 400 rounds down to 2.
Grid grid_for(float width, float height) {
    const double w = tame(width), h = tame(height);
    Grid g;
    g.rows = count_of(std::round((h + GAP) / 178.0));
    const double cell_h = std::max((h - (g.rows - 1.0) * GAP) / g.rows, 40.0);
    g.cell_h = static_cast<float>(cell_h);
    // Rounding down keeps cells at least as wide as they are high, unless count_of raises the
    // count to 2.
    g.columns = count_of(std::floor((w + GAP) / (cell_h + GAP)));
    g.cell_w = static_cast<float>((w - (g.columns - 1.0) * GAP) / g.columns);
    return g;
}

std::pair<uint32_t, uint32_t> size_cells(settings::TileSize size) {
    using S = settings::TileSize;
    switch (size) {
        case S::W1H1: return {1, 1};
        case S::W2H1: return {2, 1};
        case S::W1H2: return {1, 2};
        case S::W2H2: return {2, 2};
        case S::W3H2: return {3, 2};
        case S::W4H2: return {4, 2};
        // A page has no fixed size: place_tiles puts the whole grid in place of these zeros.
        case S::Page: return {0, 0};
    }
    // Reached only by a value outside the enumerators; it takes one cell.
    return {1, 1};
}

std::string size_label(settings::TileSize size) {
    if (size == settings::TileSize::Page) return std::string(i18n::tr("Page"));
    const auto [w, h] = size_cells(size);
    return std::to_string(w) + "\u00D7" + std::to_string(h);
}

// First fit, row by row from the top for each tile, so a later small tile can fill a hole left
// above. With 4 columns, sizes 3×2, 2×2 and 1×1 land at column 0 row 0, column 0 row 2 and column
// 3 row 0. The result keeps the order of `sizes`.
std::vector<Placement> place_tiles(std::span<const settings::TileSize> sizes, uint32_t columns, uint32_t rows) {
    columns = std::max<uint32_t>(columns, 1);
    rows = std::max<uint32_t>(rows, 1);
    std::vector<std::vector<bool>> taken;  // rows of column flags; grows downwards as needed
    std::vector<Placement> out;
    out.reserve(sizes.size());
    for (settings::TileSize size : sizes) {
        auto [w, h] = size_cells(size);
        if (size == settings::TileSize::Page) {
            w = columns;
            h = rows;
        }
        // A tile wider than the grid would never fit, and the search below would not end.
        w = std::min(w, columns);
        h = std::min(h, rows);
        // `rows` limits a tile's height, not how far down it may go; the search ends at the latest
        // below all taken rows.
        for (uint32_t r = 0;; ++r) {
            while (taken.size() < r + h) taken.emplace_back(columns, false);
            std::optional<uint32_t> found;
            for (uint32_t c = 0; c + w <= columns && !found; ++c) {
                bool free = true;
                for (uint32_t y = r; y < r + h && free; ++y)
                    for (uint32_t x = c; x < c + w && free; ++x) free = !taken[y][x];
                if (free) found = c;
            }
            if (!found) continue;
            for (uint32_t y = r; y < r + h; ++y)
                for (uint32_t x = *found; x < *found + w; ++x) taken[y][x] = true;
            out.push_back({*found, r, w, h});
            break;
        }
    }
    return out;
}

uint32_t used_rows(std::span<const Placement> placements) {
    uint32_t rows = 0;
    // The last placement need not be the lowest, so each one is looked at.
    for (const auto& p : placements) rows = std::max(rows, p.row + p.height);
    return rows;
}

std::pair<ImVec2, ImVec2> placement_rect(ImVec2 origin, const Grid& grid, const Placement& p, float gap) {
    const ImVec2 min(origin.x + p.column * (grid.cell_w + gap), origin.y + p.row * (grid.cell_h + gap));
    // A tile covers the gaps between its own cells: with cells 100 wide and a gap of 10, width 2
    // at column 1 runs from 110 to 320.
    const ImVec2 size(p.width * grid.cell_w + (p.width - 1.0f) * gap, p.height * grid.cell_h + (p.height - 1.0f) * gap);
    return {min, ImVec2(min.x + size.x, min.y + size.y)};
}

settings::Tile new_tile(std::string_view kind) {
    settings::Tile tile;
    tile.kind = std::string(kind);
    tile.size = settings::TileSize::W2H2;
    return tile;
}

// Edits apply in order, so an index means the list as earlier edits left it. One that points past
// the end is skipped and the rest still apply.
EditsApplied apply_edits(std::vector<settings::Tile>& tiles, std::span<const Edit> edits) {
    EditsApplied out;
    for (const Edit& e : edits) {
        std::visit(
            [&](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, edit::Kind>) {
                    if (x.tile >= tiles.size()) return;
                    tiles[x.tile].kind = x.kind;
                    out.changed = true;
                } else if constexpr (std::is_same_v<T, edit::Size>) {
                    if (x.tile >= tiles.size()) return;
                    tiles[x.tile].size = x.size;
                    out.changed = true;
                } else if constexpr (std::is_same_v<T, edit::Config>) {
                    if (x.tile >= tiles.size()) return;
                    tiles[x.tile].extra = x.extra;
                    out.changed = true;
                } else if constexpr (std::is_same_v<T, edit::Move>) {
                    if (x.tile >= tiles.size()) return;
                    // Signed, so that a step before the first tile shows as negative instead of
                    // wrapping.
                    const auto to = static_cast<long long>(x.tile) + x.step;
                    if (to < 0 || to >= static_cast<long long>(tiles.size())) return;
                    // The two tiles trade places; those between them stay.
                    std::swap(tiles[x.tile], tiles[static_cast<size_t>(to)]);
                    out.changed = true;
                } else if constexpr (std::is_same_v<T, edit::Drag>) {
                    if (x.from >= tiles.size()) return;
                    settings::Tile moved = std::move(tiles[x.from]);
                    tiles.erase(tiles.begin() + static_cast<std::ptrdiff_t>(x.from));
                    // The target counts in the list without the dragged tile: in A B C D, from 0
                    // to 2 gives B C A D.
                    const size_t to = std::min(x.to, tiles.size());
                    tiles.insert(tiles.begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
                    if (to != x.from) out.changed = true;
                } else if constexpr (std::is_same_v<T, edit::Replay>) {
                    // Leaves the tiles alone, so `changed` is not set; the last replay in the
                    // batch wins.
                    out.replay = x.shot;
                } else if constexpr (std::is_same_v<T, edit::Add>) {
                    tiles.push_back(new_tile(x.kind));
                    out.changed = true;
                } else if constexpr (std::is_same_v<T, edit::Remove>) {
                    if (x.tile >= tiles.size()) return;
                    tiles.erase(tiles.begin() + static_cast<std::ptrdiff_t>(x.tile));
                    out.changed = true;
                }
            },
            e);
    }
    return out;
}

}  // namespace kestrin::ui::explorer
