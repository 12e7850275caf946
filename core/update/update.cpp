#include "core/update/update.h"

#include "core/thread/thread.h"

#include <pthread.h>

#include <mutex>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "core/log/log.h"
#include "core/state/state.h"

namespace kestrin::update {

namespace {

// The registered source: set at most once and never destroyed, so a pointer to it stays valid,
// also for a check still running as the process ends.
std::mutex slot_mu;
UpdateSource* slot = nullptr;

UpdateSource* registered() {
    std::lock_guard lock(slot_mu);
    return slot;
}

}  // namespace

void register_source(std::unique_ptr<UpdateSource> source) {
    {
        std::lock_guard lock(slot_mu);
        if (!slot) {
            slot = source.release();
            return;
        }
    }
    log::info("An update source is already registered; the new one is ignored.");
}

std::string installed() {
    if (UpdateSource* source = registered()) return source->installed();
    return std::string(UNREGISTERED_VERSION);
}

void run_check(UpdateSource& source) {
    CheckResult result = source.check();
    if (!result) {
        log::info(fmt::format("Update check failed: {}", log::escape_controls(result.error())));
        state::clear_update();
        state::set_update_status(CheckStatus::failed(result.error()));
    } else if (!*result) {
        log::info("No update available.");
        state::clear_update();
        state::set_update_status(CheckStatus::up_to_date());
    } else {
        const Release& release = **result;
        log::info(fmt::format("Update available: {} ({})", log::escape_controls(release.version),
                              log::escape_controls(release.url)));
        state::set_update(release);
        state::set_update_status(CheckStatus::available());
    }
}

void check_in_background() {
    UpdateSource* source = registered();
    if (!source) return;
    state::set_update_checking();
    try {
        thread::current().spawn("update", [source] { run_check(*source); });
    } catch (const std::system_error& e) {
        // No thread, no answer: say so rather than stay at Checking for good.
        std::string text = fmt::format("the update check could not start: {}", e.what());
        log::info(fmt::format("Update check failed: {}", text));
        state::set_update_status(CheckStatus::failed(text));
    }
}

}  // namespace kestrin::update
