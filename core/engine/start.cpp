// Engine start: the threads of the running engine and the channel between them.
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
#include "core/thread/thread.h"
#include "corvane/diag/diag.h"

namespace kestrin::engine {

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

    // Every thread ends on the group's one stop signal.
    thread::Group& group = options.threads ? *options.threads : thread::current();
    const auto spawn = [&group](const char* name, std::string_view failure, auto body) {
        thread::spawn_or_abort(group, name, failure, std::move(body));
    };
    if (!config.demo) {
        spawn("gspro-db", "spawn gspro-db thread", [options](std::stop_token stop) {
            gspro_db::watch(recorder::gspro_result, *options.clock, stop);
        });
        spawn("gspro-log", "spawn gspro-log thread",
              [options](std::stop_token stop) { gspro_log::watch(*options.clock, stop); });
    }
    spawn("gspro", "spawn gspro thread", [link = std::move(link), rx = std::move(receiver)](std::stop_token stop) mutable {
        link->run(std::move(rx), stop);
    });
    spawn("r10", "spawn r10 thread", [config = std::move(config), options, tx = sender](std::stop_token stop) mutable {
        Options own = options;
        own.stop = stop;
        if (config.demo) run_demo_session(std::move(tx), own);
        else run_r10_session(config, std::move(tx), own);
    });
    return sender;
}

}  // namespace kestrin::engine
