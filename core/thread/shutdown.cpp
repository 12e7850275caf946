#include "core/thread/shutdown.h"

#include <mutex>
#include <utility>
#include <vector>

namespace kestrin::thread {
namespace {

struct Hooks {
    std::mutex mutex;
    std::vector<std::function<void()>> list;
};
// Never destroyed: a worker may still add a hook while the process exits.
Hooks& hooks() {
    static Hooks* h = new Hooks;
    return *h;
}

}  // namespace

void at_shutdown(std::function<void()> hook) {
    std::lock_guard lock(hooks().mutex);
    hooks().list.push_back(std::move(hook));
}

void run_shutdown() {
    for (;;) {
        std::vector<std::function<void()>> now;
        {
            std::lock_guard lock(hooks().mutex);
            now.swap(hooks().list);
        }
        if (now.empty()) return;
        for (auto& hook : now)
            if (hook) hook();
    }
}

}  // namespace kestrin::thread
