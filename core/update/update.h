#pragma once
// The update check: one registered update source, asked on a background thread "update"; what it
// found and where it stands are kept in the global state, and each outcome is logged.
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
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

// What a check answers: a newer release, nothing newer (nullopt), or a failure text.
using CheckResult = std::expected<std::optional<Release>, std::string>;

// An update feed. Shared by all threads for the life of the process, so it must be safe to call
// from any of them.
class UpdateSource {
public:
    virtual ~UpdateSource() = default;
    // The version of the running application.
    virtual std::string installed() const = 0;
    // Asks the feed; blocks until it has an answer.
    virtual CheckResult check() = 0;
};

// The installed version told when no source is registered.
inline constexpr std::string_view UNREGISTERED_VERSION = "1.2.0";

// Installs the one update source (`register` is a C++ keyword). A second call drops the new
// source and logs "An update source is already registered; the new one is ignored.".
void register_source(std::unique_ptr<UpdateSource> source);

// The registered source's installed version; "1.2.0" when none is registered.
std::string installed();

// Starts one check and returns at once: sets the status to Checking on the caller's thread (the
// stored release stays until the answer), then runs run_check on the thread "update" (in the
// calling thread's group).
// Does nothing when no source is registered. A second call while one runs starts another; the
// last to finish wins.
void check_in_background();

// The check itself, as the thread "update" runs it: asks the source, then
// - nothing newer: logs "No update available.", clears the release, status UpToDate;
// - failure e: logs "Update check failed: {e}", clears the release, status Failed(e);
// - a release: logs "Update available: {version} ({url})", stores the release, status Available.
void run_check(UpdateSource& source);

}  // namespace kestrin::update
