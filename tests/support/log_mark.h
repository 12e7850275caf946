#pragma once
// A line put into the shared log so that a test reads only what was logged after it.
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "core/state/state.h"

namespace kestrin::test_support {

class LogMark {
public:
    // Logs "-- <name> <n> --", with n counting the marks made so far.
    explicit LogMark(std::string_view name) {
        static int made = 0;
        text_ = fmt::format("-- {} {} --", name, ++made);
        again();
    }
    // Logs the mark once more: lines() leaves out everything before this.
    void again() const { state::push_log(text_); }

    // The log lines after the latest mark, as they stand (with their time of day).
    std::vector<std::string> lines() const {
        const auto all = state::log_lines();
        size_t from = 0;
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i] == text_) from = i + 1;
        return {all.begin() + static_cast<std::ptrdiff_t>(from), all.end()};
    }

private:
    std::string text_;
};

}  // namespace kestrin::test_support
