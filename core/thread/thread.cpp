#include "core/thread/thread.h"

#include <algorithm>

namespace kestrin::thread {

namespace {

// The group and stop signal of the calling thread, set when a group starts it.
thread_local Group* this_group = nullptr;

}  // namespace

Group::Group() : shared_(std::make_shared<Shared>()) {}

Group::~Group() {
    const std::vector<std::string> left = stop();
    if (left.empty()) return;
    std::string names;
    for (const auto& n : left) names += (names.empty() ? "" : ", ") + n;
    std::fprintf(stderr, "threads still running when their owner ended: %s\n", names.c_str());
    std::abort();
}

void Group::start(std::string name, Body body) {
    std::list<Worker> finished;
    std::lock_guard g(shared_->mu);
    // Threads that returned are joined here, so a group that starts many short-lived threads
    // keeps only the running ones. Their bodies are over: the joins return at once.
    for (auto it = workers_.begin(); it != workers_.end();) {
        auto next = std::next(it);
        if (it->done) finished.splice(finished.end(), workers_, it);
        it = next;
    }
    Worker& w = workers_.emplace_back();
    w.name = std::move(name);
    try {
        w.thread = std::jthread([this, shared = shared_, done = &w.done, name = w.name, token = source_.get_token(),
                                 body = std::move(body)]() mutable {
            if (!name.empty()) pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
            this_group = this;
            body(token);
            body = nullptr;  // what it holds goes before the thread counts as returned
            std::lock_guard done_guard(shared->mu);
            *done = true;
            shared->returned.notify_all();
        });
    } catch (...) {
        workers_.pop_back();
        throw;
    }
}

std::vector<std::string> Group::stop(std::chrono::milliseconds limit) {
    // Stop callbacks run here, on this thread, outside the group's lock.
    source_.request_stop();
    std::list<Worker> finished;
    std::vector<std::string> left;
    {
        std::unique_lock g(shared_->mu);
        shared_->returned.wait_for(g, limit, [&] {
            return std::all_of(workers_.begin(), workers_.end(), [](const Worker& w) { return w.done; });
        });
        for (auto it = workers_.begin(); it != workers_.end();) {
            auto next = std::next(it);
            if (it->done) finished.splice(finished.end(), workers_, it);
            else left.push_back(it->name);
            it = next;
        }
    }
    finished.clear();  // joins
    return left;
}

std::vector<std::string> Group::running() const {
    std::lock_guard g(shared_->mu);
    std::vector<std::string> names;
    for (const auto& w : workers_)
        if (!w.done) names.push_back(w.name);
    return names;
}

Group& process() {
    static Group& group = *new Group;
    return group;
}

Group& current() { return this_group ? *this_group : process(); }

std::stop_token this_stop() { return current().token(); }

Scope::Scope(Group& group) : previous_(this_group) { this_group = &group; }

Scope::~Scope() { this_group = previous_; }

int finish(int status) {
    const std::vector<std::string> left = process().stop(STOP_LIMIT);
    if (left.empty()) return status;
    std::string names;
    for (const auto& n : left) names += (names.empty() ? "" : ", ") + n;
    std::fprintf(stderr, "threads still running at exit: %s\n", names.c_str());
    std::fflush(nullptr);
    std::_Exit(status);
}

}  // namespace kestrin::thread
