/*
 * Keeps the shot list up to date from core bus events and hands it to readers as snapshots. Hub
 * locks its mutex and calls HubState, whose operations go through the helpers in the unnamed
 * namespace; these look a shot up in the index, then change the snapshot through make_mut. Entries
 * in `awaiting` and `grace` refer to shots by index, which works because shots are never removed
 * or moved. An operation first decides whether anything changes and only then calls make_mut, so a
 * no-op neither copies the snapshot nor steps the version.
 */
#include "premium/hub/hub.h"

#include <algorithm>
#include <variant>

namespace premium::hub {

namespace events = kestrin::events;
using kestrin::history::ShotRecord;

Snapshot& Snapshot::make_mut(std::shared_ptr<Snapshot>& p) {
    // A null pointer gets a fresh empty snapshot. A count above one means a reader holds this
    // snapshot, so `p` moves on to a copy and the reader keeps the old one unchanged.
    if (!p || p.use_count() != 1) {
        p = p ? std::make_shared<Snapshot>(*p) : std::make_shared<Snapshot>();
    } else {
        // The last reader may have let go on another thread: its reads must come before our
        // change. Taking and dropping a reference is a read-modify-write of the count with
        // acquire order, paired with that reader's release (and followed by thread checkers,
        // which do not follow a fence after use_count's relaxed load).
        [[maybe_unused]] const std::shared_ptr<Snapshot> sync = p;
    }
    return *p;
}

namespace {

// Adds a shot unless its key is known; the index of the new shot, or none.
std::optional<size_t> add(HubState& s, Snapshot& snap, std::shared_ptr<const ShotRecord> record, bool settled) {
    const KeyRef key = key_ref(*record);
    const size_t hash = KeyHash{}(key);
    auto [from, to] = s.index.equal_range(hash);
    // Different keys can share a hash, so each candidate is compared with the shot it points to.
    // Shots added earlier in the same load are found too, so the first of two equal records wins.
    for (auto it = from; it != to; ++it) {
        const ShotRecord& r = *snap.shots[it->second].record;
        if (r.shot_number == key.shot_number && r.time == key.time) return std::nullopt;
    }
    // The size before the push is the new shot's index, so the index entry and the list must grow
    // together.
    const size_t at = snap.shots.size();
    s.index.emplace(hash, at);
    snap.shots.push_back(Shot{std::move(record), settled});
    return at;
}

std::optional<size_t> find(const HubState& s, const std::string& time, uint32_t number) {
    return s.find(KeyRef(time, number));
}

// Settles and removes the due entries of `awaiting`; whether any was due.
bool settle_due(HubState& s, Instant now) {
    // Looks before touching the snapshot: Hub::snapshot() ticks on each read, and without this
    // check each read would copy a shared snapshot and step the version. A deadline equal to `now`
    // is due.
    const bool due = std::any_of(s.awaiting.begin(), s.awaiting.end(), [&](const Pending& p) { return p.deadline <= now; });
    if (!due) return false;
    Snapshot& snap = Snapshot::make_mut(s.snapshot);
    std::erase_if(s.awaiting, [&](const Pending& p) {
        if (p.deadline > now) return false;
        snap.shots.at_mut(p.index).settled = true;
        return true;
    });
    ++snap.version;
    return true;
}

// Takes the grace entries out and keeps those that can wait again: still before their deadline
// and without a result.
std::vector<Pending> reopen_grace(HubState& s, Instant now) {
    std::vector<Pending> kept;
    for (const Pending& p : s.grace)
        if (p.deadline > now && !s.snapshot->shots[p.index].record->gspro) kept.push_back(p);
    s.grace.clear();
    return kept;
}

void recorded(HubState& s, events::ShotRecorded e, Instant now) {
    if (e.test) return;
    const ShotRecord& r = *e.record;
    // A repeated event stops here, before make_mut. It also means add() below cannot return none,
    // so `*at` can be read without a check.
    if (find(s, r.time, r.shot_number)) return;
    // At most one of `wait` and `grace` holds. Both are worked out before the record is moved
    // from, since `r` refers to it. With a delay of 6 s, a shot recorded at second 10 gets the
    // deadline 16 in either list.
    const bool wait = r.delivered && s.gspro_connected && s.use_gspro_results;
    const bool grace = r.delivered && s.gspro_connected && !s.use_gspro_results;
    Snapshot& snap = Snapshot::make_mut(s.snapshot);
    const auto at = add(s, snap, std::make_shared<const ShotRecord>(std::move(*e.record)), !wait);
    if (wait) s.awaiting.push_back({*at, now + s.delay});
    else if (grace) s.grace.push_back({*at, now + s.delay});
    ++snap.version;
}

void changed(HubState& s, events::ShotChanged e) {
    ShotRecord& r = *e.record;
    const auto at = find(s, r.time, r.shot_number);
    if (!at) return;
    const ShotRecord& stored = *s.snapshot->shots[*at].record;
    // A changed record that carries no simulator result keeps the one already stored, so an edit
    // cannot erase it.
    if (!r.gspro) r.gspro = stored.gspro;
    if (r == stored) return;
    // `stored` points into the snapshot as it was before this call, so it must not be used from
    // here on. The settled flag stays as it is.
    Snapshot& snap = Snapshot::make_mut(s.snapshot);
    snap.shots.at_mut(*at).record = std::make_shared<const ShotRecord>(std::move(r));
    ++snap.version;
}

void result(HubState& s, events::SimResult e) {
    if (!e.shot) return;
    const auto at = find(s, e.shot->time, e.shot->shot_number);
    if (!at) return;
    const Shot& shot = s.snapshot->shots[*at];
    // Ordinary equality: a NaN never counts as unchanged.
    if (shot.settled && shot.record->gspro && *shot.record->gspro == e.result) return;
    const size_t i = *at;
    // With its result in, the shot must neither time out later nor be reopened from grace.
    std::erase_if(s.awaiting, [i](const Pending& p) { return p.index == i; });
    std::erase_if(s.grace, [i](const Pending& p) { return p.index == i; });
    Snapshot& snap = Snapshot::make_mut(s.snapshot);
    Shot& mut = snap.shots.at_mut(i);
    mut.edit().gspro = e.result;
    mut.settled = true;
    ++snap.version;
}

void link(HubState& s, const events::GsproStatus& e) {
    // Only code 1 counts as connected. Connecting changes nothing else: shots recorded before it
    // are not made to wait. On any other code no result is expected, so the waiting shots settle
    // at once, and grace is emptied so that a later switch-on cannot reopen them.
    s.gspro_connected = e.code == 1;
    if (s.gspro_connected) return;
    if (!s.awaiting.empty()) {
        Snapshot& snap = Snapshot::make_mut(s.snapshot);
        for (const Pending& p : s.awaiting) snap.shots.at_mut(p.index).settled = true;
        s.awaiting.clear();
        ++snap.version;
    }
    s.grace.clear();
}

}  // namespace

HubState::HubState(bool connected, Duration d)
    : delay(d), snapshot(std::make_shared<Snapshot>()), gspro_connected(connected) {}

void HubState::load(std::vector<ShotRecord> records) {
    load_shared(std::make_shared<const std::vector<ShotRecord>>(std::move(records)));
}

void HubState::load_shared(const std::shared_ptr<const std::vector<ShotRecord>>& records) {
    index.reserve(index.size() + records->size());
    // One make_mut serves the whole load, and the version steps once however many shots are added.
    Snapshot& snap = Snapshot::make_mut(snapshot);
    snap.shots.reserve(snap.shots.size() + records->size());
    bool added = false;
    // Each shot holds its record through the list: no record is copied.
    for (const ShotRecord& r : *records)
        added |= add(*this, snap, std::shared_ptr<const ShotRecord>(records, &r), true).has_value();
    if (added) ++snap.version;
    snap.loaded = true;
}

void HubState::tick(Instant now) {
    settle_due(*this, now);
    std::erase_if(grace, [&](const Pending& p) { return p.deadline <= now; });
}

void HubState::apply(events::Event event, Instant now) {
    std::visit(
        [&](auto&& e) {
            using E = std::decay_t<decltype(e)>;
            // `event` is visited as an lvalue, so `e` is a reference and needs decay_t before its
            // type can be compared. Moving from it is fine because apply() owns the event by
            // value.
            if constexpr (std::is_same_v<E, events::ShotRecorded>) recorded(*this, std::move(e), now);
            else if constexpr (std::is_same_v<E, events::ShotChanged>) changed(*this, std::move(e));
            else if constexpr (std::is_same_v<E, events::SimResult>) result(*this, std::move(e));
            else if constexpr (std::is_same_v<E, events::GsproStatus>) link(*this, e);
        },
        event);
}

void HubState::set_gspro_results(bool on, Instant now) {
    if (on == use_gspro_results) return;
    use_gspro_results = on;
    if (on) {
        // Example with a deadline of 16: switched off at second 12, the shot settles and goes to
        // grace; switched on at 14, it waits again until 16; switched on at 16, it stays settled.
        std::vector<Pending> kept = reopen_grace(*this, now);
        if (kept.empty()) return;
        Snapshot& snap = Snapshot::make_mut(snapshot);
        for (const Pending& p : kept) snap.shots.at_mut(p.index).settled = false;
        ++snap.version;
        awaiting.insert(awaiting.end(), kept.begin(), kept.end());
    } else {
        // Copied before `awaiting` is cleared. No tick runs here, so an entry may already be past
        // its deadline; reopen_grace refuses it and the next tick drops it.
        std::vector<Pending> moved = awaiting;
        if (!awaiting.empty()) {
            Snapshot& snap = Snapshot::make_mut(snapshot);
            for (const Pending& p : awaiting) snap.shots.at_mut(p.index).settled = true;
            awaiting.clear();
            ++snap.version;
        }
        grace.insert(grace.end(), moved.begin(), moved.end());
    }
}

std::optional<size_t> HubState::find(KeyRef key) const {
    auto [from, to] = index.equal_range(KeyHash{}(key));
    for (auto it = from; it != to; ++it) {
        const ShotRecord& r = *snapshot->shots[it->second].record;
        if (r.shot_number == key.shot_number && r.time == key.time) return it->second;
    }
    return std::nullopt;
}

std::optional<Instant> HubState::next_settle() const {
    if (awaiting.empty()) return std::nullopt;
    // Searches the whole list, so the entries need not be in deadline order.
    return std::min_element(awaiting.begin(), awaiting.end(),
                            [](const Pending& a, const Pending& b) { return a.deadline < b.deadline; })
        ->deadline;
}

// ---- Hub ----

struct Hub::Inner {
    Inner(HubState s, const kestrin::clock::Clock* c) : state(std::move(s)), clock(c) {}
    std::mutex mutex;
    HubState state;
    // Not owned; only the address is kept.
    const kestrin::clock::Clock* clock;
};

Hub::Hub(HubState state, const kestrin::clock::Clock& clock)
    : p_(std::make_shared<Inner>(std::move(state), &clock)) {}

std::mutex& Hub::mutex() const { return p_->mutex; }
// Call only with the mutex held, as with_state does. The mutex is not recursive, so a function run
// by with_state must not call the hub's locking methods.
HubState& Hub::state() const { return p_->state; }
const kestrin::clock::Clock& Hub::clock() const { return *p_->clock; }

std::shared_ptr<const Snapshot> Hub::snapshot() const {
    std::lock_guard guard(p_->mutex);
    // Ticking first settles overdue shots even if the driver has not ticked yet. The pointer
    // returned raises the use count, which is what makes the next change copy.
    p_->state.tick(p_->clock->now());
    return p_->state.snapshot;
}

std::optional<Instant> Hub::next_settle() const {
    std::lock_guard guard(p_->mutex);
    return p_->state.next_settle();
}

void Hub::set_gspro_results(bool on) const {
    std::lock_guard guard(p_->mutex);
    p_->state.set_gspro_results(on, p_->clock->now());
}

bool Hub::use_gspro_results() const {
    std::lock_guard guard(p_->mutex);
    return p_->state.use_gspro_results;
}

Duration Hub::settle_delay() const {
    std::lock_guard guard(p_->mutex);
    return p_->state.delay;
}

Hub::Weak Hub::weak() const {
    Weak w;
    w.p_ = p_;
    return w;
}

std::optional<Hub> Hub::Weak::lock() const {
    // The hub returned shares ownership, so the state lives at least as long as it does; none once
    // the last handle is gone.
    if (auto p = p_.lock()) return Hub(std::move(p));
    return std::nullopt;
}

}  // namespace premium::hub
