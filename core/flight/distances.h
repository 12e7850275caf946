#pragma once
// The five distances of a recorded shot, from the simulator's stored result when there is one
// and the caller prefers it, else from the ball-flight model. A stored result with a distance that
// is not a finite number counts as none. Pure; any thread.
#include "core/flight/flight.h"
#include "core/history/record.h"

#include <optional>

namespace kestrin::history {

struct Distances {
    double carry = 0;        // metres downrange at landing
    double total = 0;        // metres downrange at rest
    double carry_side = 0;   // metres lateral at landing
    double total_side = 0;   // metres lateral at rest
    double apex = 0;         // metres
    bool from_simulator = false;

    // Distances of `record`. Flies the record's ball every time: even the simulator's values
    // need the model's sides, because the simulator reports only the side at rest.
    static Distances of(const ShotRecord& record, bool prefer_simulator);

    // The same, from a flight already computed for the record's ball and its stored result.
    static Distances of_flight(const flight::Flight& flight, const std::optional<GsproResult>& result,
                               bool prefer_simulator);
    // The same, from the model's distances of the record (`from_simulator` clear).
    static Distances of_model(const Distances& model, const std::optional<GsproResult>& result, bool prefer_simulator);
};

}  // namespace kestrin::history
