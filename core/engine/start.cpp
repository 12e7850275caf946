// Engine start: the threads of the running engine and the channel between them.
#include <pthread.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "core/engine/engine.h"
#include "core/gspro/gspro.h"
#include "core/gspro_db/gspro_db.h"
#include "core/gspro_log/gspro_log.h"
#include "core/history/history.h"
#include "core/log/log.h"
#include "core/notify/notify.h"
#include "core/recorder/recorder.h"
#include "core/text/texts.h"
#include "corvane/diag/diag.h"

namespace kestrin::engine {

namespace {


// Starts a detached, named thread; a thread the system refuses stops the program.
template <class F>
void spawn(const char* name, std::string_view failure, F&& body) {
    try {
        std::thread([name, body = std::forward<F>(body)]() mutable {
            pthread_setname_np(pthread_self(), name);
            body();
        }).detach();
    } catch (const std::system_error& e) {
        std::fprintf(stderr, "%.*s: %s\n", int(failure.size()), failure.data(), e.what());
        std::abort();
    }
}

}  // namespace

void ble_log(std::string_view text) { log::r10(fmt::format(fmt::runtime(text::r10::BLE_DIAG), text)); }

LinkSender start(EngineConfig config) { return start(std::move(config), Options{}); }

LinkSender start(EngineConfig config, const Options& options) {
    // Lines the client writes before this point went to standard error; later installs change nothing.
    corvane::set_diag_sink(ble_log);
    // Demo mode never touches the history file, whatever the settings say.
    history::PERSIST.store(!config.demo);

    auto [sender, receiver] = link_channel();

    const recorder::Services services{options.alert, options.clock};
    auto link = std::make_unique<gspro::Link>(config.gspro_addr, config.debug,
                                              gspro::shot_counter_start(std::chrono::system_clock::now()), services);

    if (!config.demo) {
        spawn("gspro-db", "spawn gspro-db thread",
              [options] { gspro_db::watch(recorder::gspro_result, *options.clock, options.stop); });
        spawn("gspro-log", "spawn gspro-log thread", [options] { gspro_log::watch(*options.clock, options.stop); });
    }

    spawn("gspro", "spawn gspro thread", [link = std::move(link), rx = std::move(receiver)]() mutable {
        link->run(std::move(rx));
    });
    spawn("r10", "spawn r10 thread", [config = std::move(config), options, tx = sender]() mutable {
        if (config.demo) run_demo_session(std::move(tx), options);
        else run_r10_session(config, std::move(tx), options);
    });
    return sender;
}

}  // namespace kestrin::engine
