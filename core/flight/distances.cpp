#include "core/flight/distances.h"

#include <cmath>

namespace kestrin::history {
namespace {

// Below this model side at rest the ratio of carry side to total side says nothing useful.
constexpr double SIDE_SCALING_THRESHOLD = 0.5;

}  // namespace

Distances Distances::of(const ShotRecord& record, bool prefer_simulator) {
    return of_flight(flight::fly(record.ball), record.gspro, prefer_simulator);
}

Distances Distances::of_flight(const flight::Flight& flight, const std::optional<GsproResult>& result,
                               bool prefer_simulator) {
    const auto [landing_down, landing_side] = flight.landing;
    const auto [rest_down, rest_side] = flight.rest;
    return of_model({landing_down, rest_down, landing_side, rest_side, flight.apex, false}, result, prefer_simulator);
}

Distances Distances::of_model(const Distances& model, const std::optional<GsproResult>& result, bool prefer_simulator) {
    // A stored result is outside data: one with a distance that is not a finite number is none.
    const bool usable = result && std::isfinite(result->carry) && std::isfinite(result->total) &&
                        std::isfinite(result->side) && std::isfinite(result->apex);
    if (usable && prefer_simulator) {
        // The simulator gives only the side at rest; the model's curve shape scales it back to
        // the landing point.
        const double carry_side = std::abs(model.total_side) > SIDE_SCALING_THRESHOLD
                                      ? model.carry_side * result->side / model.total_side
                                      : result->side;
        return {result->carry, result->total, carry_side, result->side, result->apex, true};
    }
    Distances out = model;
    out.from_simulator = false;
    return out;
}

}  // namespace kestrin::history
