#pragma once
// The update check: what it found and where it stands, as kept in the global state.
#include <cstdint>
#include <string>
#include <utility>

namespace kestrin::update {

// A newer release: its semantic version and the https address of its page.
struct Release {
    std::string version;
    std::string url;
    bool operator==(const Release&) const = default;
};

// The state of the check (absent in the state before the first check).
struct CheckStatus {
    enum class Kind : uint8_t { Checking, UpToDate, Available, Failed };
    Kind kind = Kind::Checking;
    std::string error;  // the failure text; empty unless kind is Failed

    static CheckStatus checking() { return {Kind::Checking, {}}; }
    static CheckStatus up_to_date() { return {Kind::UpToDate, {}}; }
    static CheckStatus available() { return {Kind::Available, {}}; }
    static CheckStatus failed(std::string text) { return {Kind::Failed, std::move(text)}; }
    bool operator==(const CheckStatus&) const = default;
};

}  // namespace kestrin::update
