#pragma once
// Test helpers: the package's diagnostic lines as a list, and waiting for conditions that
// another thread brings about (bounded by real time so a broken test fails instead of hanging).
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "corvane/diag/diag.h"
#include "support/eventually.h"

namespace testing_support {

class DiagCapture {
public:
    // Installs the process-wide sink on first use and forgets earlier lines.
    DiagCapture() {
        static std::once_flag once;
        std::call_once(once, [] { corvane::set_diag_sink([](std::string_view l) { shared().add(l); }); });
        shared().clear();
    }
    std::vector<std::string> lines() const { return shared().get(); }
    bool contains(const std::string& line) const {
        for (auto& l : lines())
            if (l == line) return true;
        return false;
    }

private:
    struct Store {
        std::mutex mu;
        std::vector<std::string> lines;
        void add(std::string_view l) {
            std::lock_guard g(mu);
            lines.emplace_back(l);
        }
        void clear() {
            std::lock_guard g(mu);
            lines.clear();
        }
        std::vector<std::string> get() {
            std::lock_guard g(mu);
            return lines;
        }
    };
    static Store& shared() {
        static Store s;
        return s;
    }
};

// The shared wait with a shorter limit: a poll loop that waits for more events than come gives up
// after it.
inline bool eventually(const std::function<bool()>& pred, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    return kestrin::test_support::eventually(pred, limit);
}

}  // namespace testing_support
