#pragma once
// Worker threads and the program's orderly end.
//
// Every thread the program starts belongs to a thread::Group. The process has one, `process()`,
// which lives for the whole run; `finish` stops it at the end of main. Stopping a group requests
// its one stop signal, waits a bounded time for each of its threads to return and joins them, so
// no thread still runs when main returns and static objects are destroyed.
//
// How a new thread joins in:
// - start it with `spawn` on `current()` (the group of the calling thread: `process()` on the
//   main thread, a test's own group inside its threads), or with `spawn_or_abort` where the
//   program cannot do without it;
// - let it return soon after its stop token is requested: the body's argument, or `this_stop()`
//   deeper down. Wait on a std::condition_variable_any with the token, or sleep on a
//   clock::Clock (its sleeps end early when the calling thread's group stops); never block
//   without a bound;
// - give process-wide objects it touches a life to the very end (`static T& x = *new T;`), so
//   they outlive even a thread that missed the limit.
// A thread that has not returned by the limit is named on standard error, and the process ends
// at once without destroying its statics.
#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace kestrin::thread {

// How long stopping waits for the threads of a group to return.
inline constexpr std::chrono::milliseconds STOP_LIMIT{3000};

class Group {
public:
    Group();
    // Stops the group (STOP_LIMIT); threads still running then end the process with a message,
    // since what they use is about to go.
    ~Group();
    Group(const Group&) = delete;
    Group& operator=(const Group&) = delete;

    // Starts `body` on a new thread named `name` (the system shows 15 bytes of it), owned by this
    // group. `body` takes the group's std::stop_token, or nothing. Also while the group stops: the
    // new thread then sees the stop at once, and stop() waits for it too. Finished threads are
    // joined on the next start. Throws std::system_error when the system refuses a thread.
    template <class F>
    void spawn(std::string_view name, F&& body) {
        if constexpr (std::is_invocable_v<F&, std::stop_token>) {
            start(std::string(name), Body(std::forward<F>(body)));
        } else {
            start(std::string(name),
                  [body = std::forward<F>(body)](const std::stop_token&) mutable { body(); });
        }
    }

    // The group's stop signal.
    std::stop_token token() const { return source_.get_token(); }

    // Requests the stop, waits up to `limit` for every thread to return and joins those that did.
    // Returns the names of those still running, oldest first. Never call it from the group's own
    // threads.
    std::vector<std::string> stop(std::chrono::milliseconds limit = STOP_LIMIT);

    // Names of the threads that have not returned yet, oldest first.
    std::vector<std::string> running() const;

private:
    struct Worker {
        std::string name;
        bool done = false;  // guarded by Shared::mu; set as the body's last act
        std::jthread thread;
    };
    // What a thread still touches after its body returned: kept alive by the thread itself.
    struct Shared {
        std::mutex mu;
        std::condition_variable returned;
    };

    using Body = std::move_only_function<void(std::stop_token)>;
    void start(std::string name, Body body);

    std::shared_ptr<Shared> shared_;
    std::list<Worker> workers_;  // guarded by shared_->mu; list nodes stay put
    std::stop_source source_;
};

// The process's group: lives to the very end.
Group& process();

// The group that started the calling thread; process() on threads no group started.
Group& current();

// The stop signal of the calling thread's group: the main thread and threads no group started
// get process()'s.
std::stop_token this_stop();

// Makes `group` the calling thread's current() while it lives, then restores the one before, so
// that what the thread starts in between belongs to `group` (and ends when it stops): the frame
// loop gives each run of the windows a group of its own this way.
class Scope {
public:
    explicit Scope(Group& group);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

private:
    Group* previous_;
};

// Starts `body` on `group` as `name` (none when null). When the system refuses a thread, writes
// "{failure}: {reason}" to standard error and aborts: the program cannot go on without it.
template <class F>
void spawn_or_abort(Group& group, const char* name, std::string_view failure, F&& body) {
    try {
        group.spawn(name ? name : "", std::forward<F>(body));
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(failure.size()), failure.data(), e.what());
        std::abort();
    }
}
// The same on current().
template <class F>
void spawn_or_abort(const char* name, std::string_view failure, F&& body) {
    spawn_or_abort(current(), name, failure, std::forward<F>(body));
}

// Starts `body` on current() as `name` (none when null), for workers the program can go on
// without: none when it runs, else the system's reason for refusing a thread (the caller logs it).
template <class F>
std::optional<std::string> try_spawn(const char* name, F&& body) {
    try {
        current().spawn(name ? name : "", std::forward<F>(body));
        return std::nullopt;
    } catch (const std::system_error& e) {
        return std::string(e.what());
    }
}
// The former name of try_spawn: the thread is no longer detached but belongs to current().
template <class F>
[[deprecated("threads belong to a group: use thread::try_spawn")]] std::optional<std::string> spawn_detached(
    const char* name, F&& body) {
    return try_spawn(name, std::forward<F>(body));
}

// The end of main: stops process() and returns `status`. When threads are still running after
// STOP_LIMIT, names them on standard error and ends the process with `status` at once, without
// destroying statics under them.
int finish(int status);

}  // namespace kestrin::thread
