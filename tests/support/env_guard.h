#pragma once
// Keeps one environment variable as it was: whatever a test sets or unsets, the old value (or its
// absence) comes back when the guard goes.
#include <cstdlib>
#include <optional>
#include <string>

namespace kestrin::test_support {

class EnvGuard {
public:
    // Saves `name` as it is now.
    explicit EnvGuard(std::string name) : name_(std::move(name)) {
        if (const char* v = std::getenv(name_.c_str())) saved_ = v;
    }
    // Saves `name`, then sets it to `value`, or unsets it when there is none.
    EnvGuard(std::string name, const std::optional<std::string>& value) : EnvGuard(std::move(name)) {
        if (value) ::setenv(name_.c_str(), value->c_str(), 1);
        else ::unsetenv(name_.c_str());
    }
    ~EnvGuard() {
        if (saved_) ::setenv(name_.c_str(), saved_->c_str(), 1);
        else ::unsetenv(name_.c_str());
    }
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

private:
    std::string name_;
    std::optional<std::string> saved_;
};

}  // namespace kestrin::test_support
