#pragma once
// What the built-in 2D tiles compute — the table, the details, the dispersion and the
// correlation tile: their columns, cell texts, value items, ranges, mappings and tooltips. Pure
// functions of their inputs, tested without a window; each tile's body (table.cpp, details.cpp,
// dispersion.cpp, scatter.cpp) only paints their answers. Texts come back translated, numbers
// through num. Stored distances are metres and stored speeds mph; what is shown follows the
// view's `meters` and `metric` flags.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/history/record.h"
#include "core/shape/shape.h"
#include "core/stats/stats.h"
#include "core/ui/explorer/chart.h"
#include "core/ui/explorer/explorer.h"

namespace kestrin::ui::explorer {

// ---------------------------------------------------------------------------------------------
// Shared by the tiles (and the overlay windows)

// Distances: shown in metres ("m") with `meters`, else in yards ("yd", × 1.093613).
struct DistanceUnit {
    std::string_view unit;
    double factor = 1;
};
DistanceUnit distance_unit(bool meters);

// A side as words (`directed`, whole numbers): "0" when |v| < 0.5, else |v| and "R" (v > 0) or "L";
// with a unit it follows each number ("0 yd", "3 yd R"); not finite "–".
std::string side_words(double v, std::string_view unit = {});

// The shot shape from the horizontal launch angle and the spin axis (degrees): HLA ≤ −3 Pull,
// ≥ 3 Push; axis ≤ −10 Hook, ≤ −3 Draw, ≥ 10 Slice, ≥ 3 Fade; else straight.
shape::Shape shape_of(double hla, double spin_axis);
// Its name; only "Straight" is translated.
std::string shape_text(shape::Shape shape);

// The text of a tile without shots: "Loading …" while "All time" is read, for "All time" that
// shots are saved from the R10, else "No shots yet." (translated).
std::string empty_text(const TileView& view);

// =============================================================================================
// Table

namespace table {

// One column: its header (translated), minimum width in points and drop priority (0 never
// dropped; higher values are dropped first).
struct Column {
    std::string header;
    float min_width = 0;
    uint8_t priority = 0;
    bool operator==(const Column&) const = default;
};
// The width of a header text in points (12-point proportional font, no wrapping).
using Measure = std::function<float(std::string_view)>;

// The fifteen columns of the shots form; Time is 84 points wide in "All time", else 52.
std::vector<Column> shot_columns(bool all_time);
// The fourteen columns of the averages form, distance and speed units in their headers.
std::vector<Column> average_columns(bool metric, bool meters);

// A column's natural width: the larger of its header's width and its minimum, plus 12.
float natural_width(const Column& column, const Measure& measure);
// Which columns fit `width` (points), in display order: by priority, a column is taken while the
// running total (from 14) still fits, priority 0 always; a wide column left out does not stop a
// narrower one later.
std::vector<size_t> fit_columns(std::span<const Column> columns, float width, const Measure& measure);
// The natural widths of the shown columns.
std::vector<float> column_widths(std::span<const Column> columns, std::span<const size_t> shown, const Measure& measure);
// What each shown column gets beyond its natural width so the row fills `width` (never below 0).
float extra_width(std::span<const float> widths, float width);
// Left offsets of the shown columns: x₀ = start, xᵢ = xᵢ₋₁ + wᵢ₋₁ + extra.
std::vector<float> column_offsets(std::span<const float> widths, float extra, float start = 14.0f);

// The time cell: month, day, hour and minute in "All time" (10-21 14:03), else the time of day
// with seconds (14:03:27); the whole stored text (with "T" as a blank in "All time") when the
// cut is not possible.
std::string time_text(std::string_view stored, bool all_time);

// A row's distances in metres: carry, total and landing side.
struct RowDistances {
    double carry = 0, total = 0, side = 0;
};
// From the shot's summary when it is ready (the simulator's values already chosen by the list),
// else from one run of the flight model with the simulator's result when `gspro_results`.
RowDistances row_distances(const history::ShotRecord& shot, const FlightSummary& summary, bool gspro_results);

// The fifteen cell texts of a shot's row.
std::array<std::string, 15> shot_cells(const history::ShotRecord& shot, const RowDistances& d, bool metric, bool meters,
                                       bool all_time);

// A statistic as "mean", or "mean ±sd" when the club has more than one shot, converted by
// `factor`; "–" without the statistic.
std::string stat_text(const std::optional<history::Stat>& stat, size_t count, double factor, unsigned decimals);
// The averages' side cell: side_words of the converted mean, then " ±sd" (whole number) for more
// than one shot; "–" without the statistic.
std::string side_stat_text(const std::optional<history::Stat>& stat, size_t count, double factor);
// The fourteen cell texts of a club's row.
std::array<std::string, 14> average_cells(const history::ClubStats& stats, bool metric, bool meters);

// The club statistics of the view's shots (distances from its summaries), computed once per
// list and kept in the tile's state: a frame that changes nothing computes nothing.
std::shared_ptr<const std::vector<history::ClubStats>> club_stats(TileView& view);

}  // namespace table

// =============================================================================================
// Details

namespace details {

// The focus shot's distances (metres) and landing angle (degrees), and whether they are the
// simulator's.
struct ShotDistances {
    double carry = 0, total = 0, side = 0, apex = 0, descent = 0;
    bool from_simulator = false;
};
// One run of the flight model; with `gspro_results` and a simulator result its carry, total,
// apex and landing angle, and the side scaled from the model's.
ShotDistances distances_of(const history::ShotRecord& shot, bool gspro_results);

// One labelled value of the grid.
struct Item {
    std::string label;
    std::string value;
    bool operator==(const Item&) const = default;
};
// Eleven items for every shot, six more with club data, one more with a tempo, in that order.
std::vector<Item> items(const history::ShotRecord& shot, const ShotDistances& d, bool metric, bool meters);

// The header's time: date and minute in "All time" (2026-10-21 14:03), else the time of day.
std::string time_text(std::string_view stored, bool all_time);
// The misread reason as the excluded note names it (translated).
std::string misread_text(history::Misread reason);
// The header's note on a corrected club: "GSPro: {club}" with "–" for an empty code.
std::string corrected_club_text(std::string_view gspro_club);

// Columns of the grid: two from 360 points, else one.
size_t columns_for(float width);
// Where item k goes: items fill the first column top to bottom before the second.
struct Cell {
    size_t column = 0, row = 0;
    bool operator==(const Cell&) const = default;
};
Cell cell_of(size_t k, size_t rows);

}  // namespace details

// =============================================================================================
// Dispersion

namespace dispersion {

// A shot's point from above in display units: side (negative left) and distance.
struct Landing {
    double side = 0, distance = 0;
    bool operator==(const Landing&) const = default;
};
// Carry side and carry (or, with `total`, total side and total) of the summary; none while its
// flight is not computed, or where either is not a finite number.
std::optional<Landing> landing(const FlightSummary& summary, bool total, bool meters);

// The distance range [lo, hi] in steps of 25 and the side half-range s.
struct Ranges {
    double lo = 0, hi = 250, s = 20;
    bool operator==(const Ranges&) const = default;
};
Ranges ranges(std::span<const std::optional<Landing>> points);

// The horizontal lines every 25 units from lo to hi: bright at multiples of 50, labelled except
// the lowest. A range wider than MOST_DISTANCE_LINES lines (600 units, only with an absurd shot)
// has them further apart (kit::mark_step: 50, 125, 250, … units), bright at every other.
inline constexpr double MOST_DISTANCE_LINES = 24;
struct DistanceLine {
    double d = 0;
    bool bright = false;
    bool labelled = false;
    bool operator==(const DistanceLine&) const = default;
};
std::vector<DistanceLine> distance_lines(const Ranges& r);

// A point's place on screen: side across the rectangle from its centre, distance upwards.
ImVec2 map_point(const ChartRect& rect, const Ranges& r, const Landing& p);
// The y of a distance.
float map_distance(const ChartRect& rect, const Ranges& r, double d);

// A dot's tooltip: "14:32:05 · I7", then "Carry* 152 yd · 3 yd R".
std::string tooltip(const history::ShotRecord& shot, const Landing& p, bool total, bool meters);

// The landing points of a list's shots and their ranges: what the chart's dots are placed from.
struct Landings final : ChartSource {
    bool total = false, meters = true;
    std::vector<std::optional<Landing>> points;  // one per shot of the list
    Ranges ranges;
    std::vector<std::optional<ImVec2>> screen(const ChartRect& rect) const override;
};
std::shared_ptr<const Landings> landings(const TileView& view, bool total);

}  // namespace dispersion

// =============================================================================================
// Correlation

namespace scatter {

// A shot's value of a metric in shown units (speeds in km/h with `metric`, distances in yards
// unless `meters`); none when the shot lacks it (club data, a club speed above 0, a tempo, a
// computed flight) or when it is not finite.
std::optional<double> metric_value(Metric m, const history::ShotRecord& shot, const FlightSummary& summary, bool metric,
                                   bool meters);
// Decimals of a metric's numbers in labels and tooltips.
unsigned decimals(Metric m);
// Whether a metric's axis is centred on 0.
bool symmetric(Metric m);

// An axis range over the values: centred (±1.1 × the largest size, at least 0.55) for a
// symmetric metric, else padded by 8 % (±1 for a constant); (−1, 1) or (0, 1) for no values.
std::pair<double, double> axis_range(std::span<const double> values, bool symmetric);

// Pearson's r of the pairs: none for two pairs or fewer, or when either value is constant.
std::optional<double> pearson(std::span<const std::pair<double, double>> pairs);
// r of the view's shots that are counted and have both values; "r = 0.87" as the header shows it.
std::optional<double> coefficient(const TileView& view, Metric x, Metric y);
std::string coefficient_text(double r);

// A dot's tooltip: "14:32:05 · I7", then each metric's label, ": " and its value.
std::string tooltip(const history::ShotRecord& shot, Metric x, double xv, Metric y, double yv, bool metric, bool meters);

// The two metrics' values of a list's shots (both present or none), r over the counted ones and
// the axis ranges: what the chart's dots are placed from.
struct Pairs final : ChartSource {
    Metric x{}, y{};
    bool metric = true, meters = true;
    std::vector<std::optional<std::pair<double, double>>> pairs;  // one per shot of the list
    size_t count = 0;                                             // shots with both values
    std::optional<double> r;
    std::pair<double, double> x_range, y_range;
    std::vector<std::optional<ImVec2>> screen(const ChartRect& rect) const override;
};
std::shared_ptr<const Pairs> pairs(const TileView& view, Metric x, Metric y);

}  // namespace scatter

}  // namespace kestrin::ui::explorer
