#pragma once
// Detached worker threads that the program cannot do without: when the system refuses one, the
// program stops with the given message, since nothing sensible is left to do.
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

namespace kestrin::thread {

// Starts `body` on a detached thread named `name` (none when null). On failure writes
// "{failure}: {reason}" to standard error and aborts.
template <class F>
void spawn_or_abort(const char* name, std::string_view failure, F&& body) {
    try {
        std::thread([name, body = std::forward<F>(body)]() mutable {
            if (name) pthread_setname_np(pthread_self(), name);
            body();
        }).detach();
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "%.*s: %s\n", static_cast<int>(failure.size()), failure.data(), e.what());
        std::abort();
    }
}

// Starts `body` on a detached thread named `name`, for workers the program can go on without:
// none when it runs, else the system's reason for refusing it (the caller logs it).
template <class F>
std::optional<std::string> spawn_detached(const char* name, F&& body) {
    try {
        std::thread([name, body = std::forward<F>(body)]() mutable {
            if (name) pthread_setname_np(pthread_self(), name);
            body();
        }).detach();
        return std::nullopt;
    } catch (const std::system_error& e) {
        return std::string(e.what());
    }
}

}  // namespace kestrin::thread
