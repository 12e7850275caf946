// Shot lists: the shots in scope and the shots shown, shared immutably with the tiles.
#include "core/ui/explorer/explorer.h"

namespace kestrin::ui::explorer {

// Pairs each shot record with its flight entry from the store to form a scope, then builds lists
// that pick shots out of a scope by index. A list points straight into the scope's records, so it
// holds the scope too, which keeps them alive. Each list takes a new version, counted from 1.
uint64_t next_list_version() {
    static std::atomic<uint64_t> counter{0};
    return ++counter;
}

std::shared_ptr<const Scope> make_scope(std::vector<history::ShotRecord> shots, FlightStore& store) {
    auto scope = std::make_shared<Scope>();
    auto records = std::make_shared<const std::vector<history::ShotRecord>>(std::move(shots));
    scope->flights.reserve(records->size());
    for (const auto& shot : *records) scope->flights.push_back(store.get(shot));
    scope->clubs = club_codes(*records);
    scope->club_choices = club_choices(*records);
    scope->shots = std::move(records);
    scope->filled = scope->flights.size();
    scope->complete = true;
    return scope;
}

std::shared_ptr<const ShotList> make_list(std::shared_ptr<const Scope> scope, std::span<const size_t> indices,
                                          bool use_gspro) {
    auto list = std::make_shared<ShotList>();
    const auto& shots = *scope->shots;
    list->shots.reserve(indices.size());
    list->summaries.reserve(indices.size());
    list->indices.assign(indices.begin(), indices.end());
    for (size_t i : indices) {
        const history::ShotRecord& shot = shots[i];
        // With 3 flights for 5 shots, index 3 gets the not-ready summary; the index into the shots
        // themselves is not checked.
        const FlightEntry* flight = i < scope->flights.size() ? scope->flights[i].get() : nullptr;
        list->shots.push_back(&shot);
        list->summaries.push_back(flight ? with_result(flight->model, shot.gspro, use_gspro) : not_ready_summary());
    }
    list->clubs = scope->clubs;
    // Moved last, because the loop and the clubs still read through it.
    list->scope = std::move(scope);
    list->version = next_list_version();
    return list;
}

}  // namespace kestrin::ui::explorer
