// The history loader: "All time" is read, and the flights of its shots are filled, on a thread
// of its own; shot edits are applied there too, so no frame waits on the history file.
#include <malloc.h>
#include <pthread.h>

#include <chrono>

#include "core/recorder/recorder.h"
#include "core/state/state.h"
#include "core/ui/explorer/explorer.h"

namespace kestrin::ui::explorer {
namespace {

// The flights of a new load are published in pieces of about this much work, so tiles fill in
// while a long history is flown the first time.
constexpr auto FILL_SLICE = std::chrono::milliseconds(100);

}  // namespace

HistoryLoader::HistoryLoader(std::shared_ptr<FlightStore> store, Source source) : store_(std::move(store)) {
    if (source)
        source_ = [source = std::move(source)](std::stop_token stop) {
            return history::Loaded{.records = std::make_shared<const std::vector<history::ShotRecord>>(source(stop))};
        };
    else
        source_ = [](std::stop_token stop) { return shots_in_scope(state::session_shots().first, std::move(stop)); };
}

HistoryLoader::~HistoryLoader() {
    if (thread_.joinable()) {
        thread_.request_stop();
        {
            std::lock_guard lock(mutex_);
        }
        changed_.notify_all();
    }
}

void HistoryLoader::start() {
    if (thread_.joinable()) return;
    thread_ = std::jthread([this](std::stop_token stop) { run(stop); });
}

void HistoryLoader::want(const LoadKey& key) {
    std::lock_guard lock(mutex_);
    if (wanted_ == key) return;
    wanted_ = key;
    start();
    changed_.notify_all();
}

std::shared_ptr<const Scope> HistoryLoader::latest() const {
    std::lock_guard lock(mutex_);
    return latest_;
}

std::optional<LoadKey> HistoryLoader::latest_key() const {
    std::lock_guard lock(mutex_);
    return latest_key_;
}

void HistoryLoader::release() {
    std::shared_ptr<const Scope> released;
    {
        std::lock_guard lock(mutex_);
        released = std::move(latest_);
        latest_.reset();
        latest_key_.reset();
        wanted_.reset();
        started_.reset();
        changed_.notify_all();
    }
    // `released` goes here, outside the lock: for a long history that takes a while.
}

void HistoryLoader::trim() {
    std::lock_guard lock(mutex_);
    trim_ = true;
    start();
    changed_.notify_all();
}

void HistoryLoader::change(std::vector<ShotKey> shots, history::ShotChange change) {
    std::lock_guard lock(mutex_);
    changes_.push_back({std::move(shots), std::move(change)});
    start();
    changed_.notify_all();
}

std::optional<std::string> HistoryLoader::take_failure() {
    std::lock_guard lock(mutex_);
    return std::exchange(failure_, std::nullopt);
}

bool HistoryLoader::fill_stopped_locked() const {
    return wanted_ && started_ == wanted_ && latest_key_ == wanted_ && latest_ && !latest_->complete;
}

bool HistoryLoader::busy_locked() const {
    return working_ || trim_ || !changes_.empty() || (wanted_ && wanted_ != started_) || fill_stopped_locked();
}

bool HistoryLoader::busy() const {
    std::lock_guard lock(mutex_);
    return busy_locked();
}

void HistoryLoader::wait_idle() const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !busy_locked(); });
}

bool HistoryLoader::superseded(const LoadKey& key) const {
    std::lock_guard lock(mutex_);
    return wanted_ != key || !changes_.empty();
}

void HistoryLoader::publish(std::shared_ptr<const Scope> scope, const LoadKey& key) {
    std::lock_guard lock(mutex_);
    // A load released or superseded meanwhile is not shown: nothing keeps it.
    if (wanted_ != key) return;
    latest_ = std::move(scope);
    latest_key_ = key;
}

void HistoryLoader::run(std::stop_token stop) {
    pthread_setname_np(pthread_self(), "explorer-load");
    std::unique_lock lock(mutex_);
    while (!stop.stop_requested()) {
        changed_.wait(lock, [&] {
            return stop.stop_requested() || trim_ || !changes_.empty() || (wanted_ && wanted_ != started_) ||
                   fill_stopped_locked();
        });
        if (stop.stop_requested()) break;
        working_ = true;
        if (trim_) {
            trim_ = false;
            lock.unlock();
            malloc_trim(0);
            lock.lock();
        } else if (!changes_.empty()) {
            Change job = std::move(changes_.front());
            changes_.pop_front();
            lock.unlock();
            std::vector<events::ShotId> ids;
            ids.reserve(job.shots.size());
            for (auto& key : job.shots) ids.push_back({std::move(key.time), key.number});
            std::optional<std::string> failure;
            for (const auto& result : recorder::change_shots(ids, job.change))
                if (!result) failure = result.error();
            lock.lock();
            if (failure) failure_ = std::move(failure);
        } else if (wanted_ && wanted_ != started_) {
            const LoadKey key = *wanted_;
            started_ = key;
            lock.unlock();
            load(stop, key);
            lock.lock();
        } else {
            // An edit stopped the fill of the current load. An edit that changed a shot moves the
            // key on and loads again; one that failed or changed nothing does not, so the fill
            // goes on from the flights it has.
            const LoadKey key = *wanted_;
            std::shared_ptr<const Scope> scope = latest_;
            lock.unlock();
            fill(stop, key, std::move(scope));
            lock.lock();
        }
        working_ = false;
        changed_.notify_all();
    }
}

void HistoryLoader::load(std::stop_token stop, const LoadKey& key) {
    history::Loaded loaded = source_(stop);
    if (stop.stop_requested()) return;  // a load cut short is not shown
    const std::shared_ptr<const std::vector<history::ShotRecord>> records = std::move(loaded.records);
    auto scope = std::make_shared<Scope>();
    scope->shots = records;
    scope->unreadable = loaded.error != 0;
    scope->clubs = club_codes(*records);
    scope->club_choices = club_choices(*records);
    scope->flights.reserve(records->size());
    for (const auto& shot : *records) {
        scope->flights.push_back(store_->find(ShotKey::of(shot)));
        if (!scope->flights.back()) scope->complete = false;
    }
    publish(scope, key);
    fill(stop, key, std::move(scope));
}

void HistoryLoader::fill(std::stop_token stop, const LoadKey& key, std::shared_ptr<const Scope> scope) {
    const auto records = scope->shots;  // the scope itself is replaced slice by slice
    std::vector<size_t> missing;
    for (size_t i = 0; i < scope->flights.size(); ++i)
        if (!scope->flights[i]) missing.push_back(i);

    // Fly what the store does not hold yet, publishing a new scope after each slice of work. A
    // newer load or a queued edit ends this one early: the flights flown so far stay stored.
    size_t next = 0;
    uint64_t filled = scope->filled;
    while (next < missing.size()) {
        if (stop.stop_requested() || superseded(key)) return;
        auto slice = std::make_shared<Scope>(*scope);
        const auto until = std::chrono::steady_clock::now() + FILL_SLICE;
        do {
            const size_t i = missing[next++];
            slice->flights[i] = store_->get((*records)[i]);
        } while (next < missing.size() && std::chrono::steady_clock::now() < until);
        slice->filled = ++filled;
        slice->complete = next == missing.size();
        scope = slice;
        publish(scope, key);
    }
}

}  // namespace kestrin::ui::explorer
