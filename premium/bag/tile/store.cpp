// The bag store: the shared bag record, its edits, the hand-off to the worker, and the worker
// "premium-bag", the only thread that reads or writes bag.json.
#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "core/log/log.h"
#include "core/thread/thread.h"
#include "premium/bag/tile/tile.h"
#include "premium/files/files.h"
#include "premium/text/texts.h"

namespace premium::bag::tile {

// ---- The worker

void bag_worker(std::shared_ptr<SharedBag> shared, kestrin::channel::Receiver<Bag> bags, const std::stop_token& stop) {
    auto read = files::load_json<Bag>(MODULE);
    if (read) {
        read->tidy();  // not written back: the file changes with the first edit
        std::lock_guard lock(shared->mutex);
        shared->state.bag = std::move(*read);
    } else {
        kestrin::log::info(fmt::format(fmt::runtime(text::BAG_UNREADABLE), read.error().text()));
    }
    {
        std::lock_guard lock(shared->mutex);
        shared->state.loaded = true;
        shared->state.save_failed = !read;
    }

    if (!read) {
        // The file may hold a bag this run could not see: never overwrite it.
        while (!stop.stop_requested() && bags.recv(stop))
            while (bags.try_recv()) {
            }
        return;
    }
    for (;;) {
        // A stop still lets the queued bags through: the last edit typed before the program ends
        // is written on the way out; stopped with nothing queued, recv answers none.
        std::optional<Bag> bag = bags.recv(stop);
        while (auto newer = bags.try_recv()) bag = std::move(newer);
        if (!bag) return;  // closed, or stopped with nothing queued
        auto saved = files::save_json(MODULE, *bag);
        if (!saved) kestrin::log::info(fmt::format(fmt::runtime(text::BAG_UNWRITABLE), saved.error().text()));
        std::lock_guard lock(shared->mutex);
        shared->state.save_failed = !saved;
        // After a stop the loop goes on while bags are queued: those handed over during this write
        // are written too.
    }
}

// ---- The store

BagStore::BagStore(kestrin::thread::Group& group) : shared_(std::make_shared<SharedBag>()) {
    auto [tx, rx] = kestrin::channel::unbounded<Bag>();
    try {
        group.spawn(text::BAG_THREAD, [shared = shared_, rx = std::move(rx)](std::stop_token stop) mutable {
            bag_worker(std::move(shared), std::move(rx), stop);
        });
    } catch (const std::system_error& e) {
        kestrin::log::info(fmt::format(fmt::runtime(text::BAG_THREAD_FAILED), e.what()));
        std::lock_guard lock(shared_->mutex);
        shared_->state.loaded = true;
        shared_->state.save_failed = true;
        return;  // the sender goes with this scope: every hand-off fails
    }
    tx_ = std::move(tx);
}

BagStore::BagStore(std::shared_ptr<SharedBag> shared, kestrin::channel::Sender<Bag> bags)
    : shared_(std::move(shared)), tx_(std::move(bags)) {}

bool BagStore::hand_off(const std::function<bool(Bag&)>& change) {
    std::lock_guard lock(shared_->mutex);
    if (!shared_->state.loaded) return false;
    Bag next = shared_->state.bag;
    if (!change(next)) return false;
    shared_->state.bag = next;
    std::lock_guard tx_lock(tx_mutex_);
    if (!tx_.send(std::move(next))) shared_->state.save_failed = true;
    return true;
}

namespace {

std::vector<Club>::iterator find_club(Bag& bag, std::string_view code) {
    return std::find_if(bag.clubs.begin(), bag.clubs.end(), [&](const Club& c) { return c.code == code; });
}

}  // namespace

bool BagStore::add_club(std::string_view code) {
    return hand_off([&](Bag& bag) { return bag.add(code); });
}

bool BagStore::confirm_proposal(std::vector<Club> clubs) {
    return hand_off([&](Bag& bag) {
        bag.clubs = std::move(clubs);
        return true;
    });
}

bool BagStore::set_description(std::string_view code, std::string_view text) {
    return hand_off([&](Bag& bag) {
        auto it = find_club(bag, code);
        if (it == bag.clubs.end() || it->description == text) return false;
        it->description = std::string(text);
        return true;
    });
}

bool BagStore::move_up(std::string_view code) {
    return hand_off([&](Bag& bag) {
        auto it = find_club(bag, code);
        if (it == bag.clubs.end() || it == bag.clubs.begin()) return false;
        std::iter_swap(it, it - 1);
        return true;
    });
}

bool BagStore::move_down(std::string_view code) {
    return hand_off([&](Bag& bag) {
        auto it = find_club(bag, code);
        if (it == bag.clubs.end() || it + 1 == bag.clubs.end()) return false;
        std::iter_swap(it, it + 1);
        return true;
    });
}

bool BagStore::remove_club(std::string_view code) {
    return hand_off([&](Bag& bag) { return bag.remove(code); });
}

}  // namespace premium::bag::tile
