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
#include "core/thread/spawn.h"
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

    if (!config.demo) {
        thread::spawn_or_abort("gspro-db", "spawn gspro-db thread",
              [options] { gspro_db::watch(recorder::gspro_result, *options.clock, options.stop); });
        thread::spawn_or_abort("gspro-log", "spawn gspro-log thread", [options] { gspro_log::watch(*options.clock, options.stop); });
    }

    thread::spawn_or_abort("gspro", "spawn gspro thread", [link = std::move(link), rx = std::move(receiver)]() mutable {
        link->run(std::move(rx));
    });
    thread::spawn_or_abort("r10", "spawn r10 thread", [config = std::move(config), options, tx = sender]() mutable {
        if (config.demo) run_demo_session(std::move(tx), options);
        else run_r10_session(config, std::move(tx), options);
    });
    return sender;
}

}  // namespace kestrin::engine
