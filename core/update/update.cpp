#include "core/update/update.h"

#include <pthread.h>

#include <mutex>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "core/log/log.h"
#include "core/state/state.h"

namespace kestrin::update {

namespace {

// The registered source: set at most once, never cleared, so a pointer to it stays valid.
std::mutex slot_mu;
std::unique_ptr<UpdateSource> slot;

UpdateSource* registered() {
    std::lock_guard lock(slot_mu);
    return slot.get();
}

}  // namespace

void register_source(std::unique_ptr<UpdateSource> source) {
    {
        std::lock_guard lock(slot_mu);
        if (!slot) {
            slot = std::move(source);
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
        std::thread([source] {
            pthread_setname_np(pthread_self(), "update");
            run_check(*source);
        }).detach();
    } catch (const std::system_error& e) {
        // No thread, no answer: say so rather than stay at Checking for good.
        std::string text = fmt::format("the update check could not start: {}", e.what());
        log::info(fmt::format("Update check failed: {}", text));
        state::set_update_status(CheckStatus::failed(text));
    }
}

}  // namespace kestrin::update
