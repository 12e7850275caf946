// The gapping of a bag tile off the interface thread: the key of a request, the cache of one hub
// version, the worker "premium-gapping" and the interface's side of the cycle.
#include <bit>
#include <functional>
#include <system_error>

#include <fmt/format.h>

#include "core/log/log.h"
#include "core/thread/thread.h"
#include "premium/bag/tile/tile.h"
#include "premium/compare/compare.h"
#include "premium/text/texts.h"

namespace premium::bag::tile {

using gapping::Period;

// ---- The key

bool GappingKey::operator==(const GappingKey& o) const {
    if (period.kind != o.period.kind) return false;
    if (period.kind == Period::Kind::Custom && (period.from != o.period.from || period.to != o.period.to)) return false;
    return use_gspro_results == o.use_gspro_results && today == o.today && bag == o.bag &&
           std::bit_cast<uint64_t>(tolerances.tolerance_irons) == std::bit_cast<uint64_t>(o.tolerances.tolerance_irons) &&
           std::bit_cast<uint64_t>(tolerances.tolerance_woods) == std::bit_cast<uint64_t>(o.tolerances.tolerance_woods) &&
           session == o.session;
}

namespace {

void mix(size_t& h, size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); }

size_t day_number(gapping::Date d) {
    return static_cast<size_t>(std::chrono::sys_days(d).time_since_epoch().count());
}

}  // namespace

size_t GappingKeyHash::operator()(const GappingKey& k) const noexcept {
    const std::hash<std::string_view> text;
    size_t h = static_cast<size_t>(k.period.kind);
    if (k.period.kind == Period::Kind::Custom) {
        mix(h, day_number(k.period.from));
        mix(h, day_number(k.period.to));
    }
    mix(h, k.use_gspro_results);
    mix(h, day_number(k.today));
    for (const Club& c : k.bag.clubs) {
        mix(h, text(c.code));
        mix(h, text(c.description));
    }
    mix(h, std::bit_cast<uint64_t>(k.tolerances.tolerance_irons));
    mix(h, std::bit_cast<uint64_t>(k.tolerances.tolerance_woods));
    if (k.session) {
        mix(h, k.session->number);
        mix(h, text(k.session->id));
        mix(h, k.session->members.size());
    }
    return h;
}

size_t Gapping::PendingHash::operator()(const Pending& p) const noexcept {
    size_t h = GappingKeyHash()(p.key);
    mix(h, p.version);
    return h;
}

// ---- The cache

GappedRef Gapping::look_up(uint64_t v, const GappingKey& key) {
    if (version < v) {
        results.clear();
        version = v;
    }
    if (v != version || results.empty()) return nullptr;
    auto it = results.find(key);
    return it == results.end() ? nullptr : it->second;
}

void Gapping::store(uint64_t v, const GappingKey& key, GappedRef result) {
    if (version < v) {
        results.clear();
        version = v;
    }
    if (v < version) return;
    results.insert_or_assign(key, std::move(result));
}

// ---- The computation

GappingKey gapping_key(const ViewSettings& settings, bool use_gspro_results, std::time_t now, const Bag& bag,
                       const session::runner::FinishedList& finished) {
    GappingKey key;
    key.period = settings.period;
    key.use_gspro_results = use_gspro_results;
    key.today = gapping::local_date(now);
    key.bag = bag;
    key.tolerances = settings.tolerances;
    if (settings.period.kind == Period::Kind::LastSession && finished && !finished->empty())
        key.session = finished->front();  // the newest comes first
    return key;
}

hub::Shots key_shots(const hub::Shots& shots, const GappingKey& key) {
    if (key.period.kind != Period::Kind::LastSession) return shots;
    if (!key.session) return {};
    return compare::members(shots, *key.session);
}

Gapped compute_gapping(const hub::Shots& shots, const GappingKey& key, std::time_t now, gapping::Memo* memo) {
    const bool all = key.period.kind != Period::Kind::LastSession;
    const hub::Shots chosen = all ? hub::Shots() : key_shots(shots, key);
    const hub::Shots& from = all ? shots : chosen;
    Gapped out;
    out.rows = memo ? gapping::of(from, key.bag, key.period, key.use_gspro_results, now, *memo)
                    : gapping::of(from, key.bag, key.period, key.use_gspro_results, now);
    out.marks = gapping::gaps::marks(out.rows, key.tolerances.tolerance_irons, key.tolerances.tolerance_woods);
    return out;
}

// ---- The proposal

Proposal make_proposal(const hub::Snapshot& snapshot) {
    return Proposal{propose(snapshot.shots), Bag{}.addable(snapshot.shots)};
}

void store_proposal(SharedBag& bag, uint64_t v, Proposal proposal) {
    std::lock_guard lock(bag.mutex);
    Shared& s = bag.state;
    if (s.proposal && s.proposal_version > v) return;
    s.proposal = std::move(proposal);
    s.proposal_version = v;
}

// ---- The worker

void gapping_worker(kestrin::channel::Receiver<GappingJob> jobs, std::shared_ptr<SharedGapping> shared,
                    const std::stop_token& stop) {
    gapping::Memo memo;  // this thread's own: flights and dates survive hub versions
    while (auto first = jobs.recv(stop)) {
        std::vector<GappingJob> batch;
        batch.push_back(std::move(*first));
        while (auto more = jobs.try_recv()) batch.push_back(std::move(*more));
        uint64_t newest = 0;
        for (const GappingJob& job : batch) newest = std::max(newest, job.snapshot->version);
        for (GappingJob& job : batch) {
            if (job.snapshot->version < newest) continue;  // a newer snapshot is in this batch
            if (job.proposal_for) {
                store_proposal(*job.proposal_for, newest, make_proposal(*job.snapshot));
                if (job.repaint) job.repaint();
                continue;
            }
            auto result = std::make_shared<const Gapped>(compute_gapping(job.snapshot->shots, job.key, job.now, &memo));
            {
                std::lock_guard lock(shared->mutex);
                shared->state.pending.erase({newest, job.key});
                shared->state.store(newest, job.key, std::move(result));
            }
            if (job.repaint) job.repaint();
        }
    }
}

// ---- The interface's side

GappingService::GappingService(hub::Hub hub, kestrin::thread::Group& group) : hub_(std::move(hub)) {
    auto [tx, rx] = kestrin::channel::unbounded<GappingJob>();
    try {
        group.spawn(text::GAPPING_THREAD, [rx = std::move(rx), shared = shared_](std::stop_token stop) mutable {
            gapping_worker(std::move(rx), std::move(shared), stop);
        });
    } catch (const std::system_error& e) {
        kestrin::log::info(fmt::format(fmt::runtime(text::GAPPING_THREAD_FAILED), e.what()));
        return;  // every request is computed on the interface thread
    }
    tx_ = std::move(tx);
}

GappingService::GappingService(hub::Hub hub, kestrin::channel::Sender<GappingJob> jobs)
    : hub_(std::move(hub)), tx_(std::move(jobs)) {}

GappedRef GappingService::gapping(const Repaint& repaint, const GappingKey& key, std::time_t now) {
    std::shared_ptr<const hub::Snapshot> snapshot = hub_.snapshot();
    // Before the stored history is in, the hub's shots are no answer (an empty history would read as
    // "no shots"); loading adds no version when the history is empty, so nothing of this snapshot
    // may be asked for or kept.
    if (!snapshot->loaded) return nullptr;
    const uint64_t v = snapshot->version;
    std::lock_guard lock(shared_->mutex);
    Gapping& g = shared_->state;
    if (GappedRef hit = g.look_up(v, key)) return hit;
    std::erase_if(g.pending, [&](const Gapping::Pending& p) { return p.version < v; });
    if (!g.pending.insert({v, key}).second) return nullptr;  // on its way
    std::lock_guard tx_lock(tx_mutex_);
    if (tx_.send(GappingJob{key, snapshot, now, repaint})) return nullptr;
    // No worker: compute here, once, and keep the result.
    auto result = std::make_shared<const Gapped>(compute_gapping(snapshot->shots, key, now, &shared_->memo));
    g.pending.erase({v, key});
    g.store(v, key, result);
    return result;
}

std::optional<Proposal> GappingService::proposal(const Repaint& repaint, const std::shared_ptr<SharedBag>& bag) {
    // The snapshot outlives the bag's lock; the hub's lock is never held together with it.
    std::shared_ptr<const hub::Snapshot> snapshot = hub_.snapshot();
    // As for the gapping: no proposal from the shots of a hub still without its history.
    if (!snapshot->loaded) return std::nullopt;
    const uint64_t v = snapshot->version;
    {
        std::lock_guard lock(bag->mutex);
        Shared& s = bag->state;
        if ((s.proposal && s.proposal_version >= v) || (s.proposal_asked && *s.proposal_asked >= v))
            return s.proposal;
        s.proposal_asked = v;
    }
    bool sent = false;
    {
        std::lock_guard tx_lock(tx_mutex_);
        sent = tx_.send(GappingJob{{}, snapshot, 0, repaint, bag});
    }
    // No worker: computed here, once per version.
    if (!sent) store_proposal(*bag, v, make_proposal(*snapshot));
    std::lock_guard lock(bag->mutex);
    return bag->state.proposal;
}

}  // namespace premium::bag::tile
