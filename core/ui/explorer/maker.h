#pragma once
// Results too slow to make in a frame, made on a worker thread while the frames go on drawing the
// last result they have: the 3D flight tiles' scenes and the charts' layouts.
//
// A job says what a result is made from and holds it (shared, immutable): the worker never reads
// what the frame may change meanwhile. A short job is made at once in the frame that asks, so the
// first frame of a small list is complete; a long one is handed to the worker, which wakes the
// frame loop when its result is there. No frame waits for the worker; a frame that draws an
// earlier result meanwhile says so (host::drawing_unfinished), so no screenshot shows it.
#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <stop_token>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "core/log/log.h"
#include "core/thread/thread.h"
#include "core/ui/explorer/explorer.h"
#include "core/ui/host/host.h"

namespace kestrin::ui::explorer {

// Makes the results of jobs of one kind. `Job` is compared with ==; a job asked again gets the
// result already made. Main thread, but for the worker.
template <class Job, class Result>
class Maker {
public:
    using Made = std::shared_ptr<const Result>;
    // Makes a job's result. In the frame (`in_frame`) it may answer null rather than wait for
    // something the worker holds; the job then goes to the worker.
    using Make = std::function<Made(const Job&, bool in_frame)>;
    struct Setup {
        const char* thread = "";   // the worker's name
        std::string_view failed;   // logged when no worker can be started; {} is the reason
        size_t kept = 4;           // results kept for any asker, most recent first; jobs waiting at most
    };
    // The tile that asks, if the result is its own: each such tile's newest result is kept for it
    // (besides the shared ones), and a job it asks for replaces the one it asked for before that the
    // worker has not begun.
    using Asker = std::optional<TileKey>;

    Maker(Setup setup, Make make) : shared_(std::make_shared<Shared>(setup, std::move(make))) {}
    // The worker stops after the result it is making.
    ~Maker() {
        {
            std::lock_guard lock(shared_->mutex);
            shared_->stop = true;
            shared_->wanted.clear();
        }
        shared_->changed.notify_all();
    }
    Maker(const Maker&) = delete;
    Maker& operator=(const Maker&) = delete;

    // The job's result: one already made, or made now when `in_frame` (or when no worker could be
    // started); else null while the worker makes it (the frame draws its last result meanwhile).
    Made get(const Job& job, bool in_frame, Asker asker = std::nullopt) {
        Shared& s = *shared_;
        std::unique_lock lock(s.mutex);
        if (auto found = s.find(job, asker)) return found;
        if (s.failed) {
            const uint64_t serial = s.next_serial();
            lock.unlock();
            auto made = s.make(job, false);
            lock.lock();
            s.keep(job, made, asker, serial);
            return made;
        }
        if (in_frame) {
            const uint64_t serial = s.next_serial();
            lock.unlock();
            if (auto made = s.make(job, true)) {
                lock.lock();
                s.keep(job, made, asker, serial);
                // What it asked for before is of no use any more.
                if (asker) std::erase_if(s.wanted, [&](const Wanted& w) { return w.asker == asker; });
                return made;
            }
            lock.lock();
            if (auto found = s.find(job, asker)) return found;
        }
        if (s.making && s.making->job == job) {
            // Its asker is back: the result is kept for it after all.
            if (s.making->asker == asker) s.making->dropped = false;
            return nullptr;
        }
        if (std::any_of(s.wanted.begin(), s.wanted.end(), [&](const Wanted& w) { return w.job == job; })) return nullptr;
        if (asker) std::erase_if(s.wanted, [&](const Wanted& w) { return w.asker == asker; });
        s.wanted.push_back({job, asker, s.next_serial()});
        // Only the newest asks matter: older ones are dropped.
        if (s.wanted.size() > std::max<size_t>(s.setup.kept, 1)) s.wanted.erase(s.wanted.begin());
        if (!s.started) {
            s.started = true;
            if (auto failure = thread::try_spawn(s.setup.thread, [shared = shared_](std::stop_token stop) { run(*shared, stop); })) {
                log::info(fmt::format(fmt::runtime(s.setup.failed), *failure));
                s.failed = true;
                s.wanted.clear();
                lock.unlock();
                return get(job, in_frame, asker);
            }
        }
        s.changed.notify_all();
        return nullptr;
    }

    // Forgets what tiles not among `askers` asked for: their kept results, their jobs waiting, and
    // the result of the one being made for them once it is made.
    void keep_askers(std::span<const TileKey> askers) {
        const auto gone = [&](const TileKey& key) { return std::find(askers.begin(), askers.end(), key) == askers.end(); };
        std::vector<Mine> dropped;  // destroyed outside the lock
        std::lock_guard lock(shared_->mutex);
        Shared& s = *shared_;
        for (auto it = s.askers.begin(); it != s.askers.end();)
            if (gone(it->asker)) {
                dropped.push_back(std::move(*it));
                it = s.askers.erase(it);
            } else {
                ++it;
            }
        std::erase_if(s.wanted, [&](const Wanted& w) { return w.asker && gone(*w.asker); });
        if (s.making && s.making->asker && gone(*s.making->asker)) s.making->dropped = true;
    }

    // Whether no job waits for the worker or is being made.
    bool idle() const {
        std::lock_guard lock(shared_->mutex);
        return shared_->wanted.empty() && !shared_->making;
    }

private:
    struct Wanted {
        Job job;
        Asker asker;
        uint64_t serial = 0;  // the order of the asks
        bool dropped = false;  // its asker went while it was made: nothing keeps its result
    };
    struct Mine {
        TileKey asker;
        uint64_t serial = 0;
        Job job;
        Made made;
    };
    struct Shared {
        Shared(Setup setup, Make make) : setup(setup), make(std::move(make)) {}
        const Setup setup;
        const Make make;
        std::mutex mutex;
        std::condition_variable_any changed;
        // Under `mutex`: the results kept for anyone (most recent first) and for each asker, the
        // jobs waiting (oldest first) and the one being made.
        std::vector<std::pair<Job, Made>> kept;
        std::vector<Mine> askers;
        std::vector<Wanted> wanted;
        std::optional<Wanted> making;
        uint64_t serials = 0;
        bool started = false;
        bool failed = false;  // no worker: every result is made in the frame
        bool stop = false;

        uint64_t next_serial() { return ++serials; }
        Made find(const Job& job, const Asker& asker) const {
            if (asker)
                for (const Mine& m : askers)
                    if (m.asker == *asker && m.job == job) return m.made;
            for (const auto& [j, made] : kept)
                if (j == job) return made;
            return nullptr;
        }
        // A result made for an asker replaces the one it has unless that one was asked later.
        void keep(const Job& job, Made made, const Asker& asker, uint64_t serial) {
            if (!made) return;
            if (asker) {
                for (Mine& m : askers)
                    if (m.asker == *asker) {
                        if (m.serial < serial) m = {*asker, serial, job, std::move(made)};
                        return;
                    }
                askers.push_back({*asker, serial, job, std::move(made)});
                return;
            }
            std::erase_if(kept, [&](const auto& k) { return k.first == job; });
            kept.insert(kept.begin(), {job, std::move(made)});
            if (kept.size() > setup.kept) kept.resize(setup.kept);
        }
    };

    static void run(Shared& s, const std::stop_token& stop) {
        std::unique_lock lock(s.mutex);
        while (true) {
            s.changed.wait(lock, stop, [&] { return s.stop || !s.wanted.empty(); });
            if (s.stop || stop.stop_requested()) return;
            const Wanted w = std::move(s.wanted.front());
            s.wanted.erase(s.wanted.begin());
            s.making = w;
            lock.unlock();
            Made made = s.make(w.job, false);
            lock.lock();
            if (!s.making->dropped) s.keep(w.job, std::move(made), w.asker, w.serial);
            s.making.reset();
            if (made) {
                // A dropped result goes outside the lock.
                lock.unlock();
                made.reset();
                lock.lock();
            }
            host::wake();
        }
    }

    std::shared_ptr<Shared> shared_;
};

}  // namespace kestrin::ui::explorer
