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

// The shared wait. Its limit is only how long a failing test waits: a loaded machine may take
// seconds over what a quiet one does in milliseconds, so a shorter one would fail sound tests.
using kestrin::test_support::eventually;

}  // namespace testing_support
