// The play page's two actions: the test shot and the GSPro start, each on a thread of its own.
#include <fmt/format.h>

#include "core/log/log.h"
#include "core/thread/thread.h"
#include "core/ui/play/play.h"

namespace kestrin::ui {
namespace {

template <class F>
void spawn_worker(const char* name, F&& body) {
    thread::spawn_or_abort(name, "failed to spawn thread", std::forward<F>(body));
}

}  // namespace

LinkMessage test_shot_message(const MadeUpShot& shot) {
    return LinkMessage{LinkMessage::Shot{shot.ball, shot.club, std::nullopt, true}};
}

void test_shot_thread(LinkSender link, const ShotMaker& make, const clock::Clock& clk) {
    // A failed send means the simulator link has ended; the test shot then simply goes nowhere.
    run_test_shot(clk, make, [&link](const MadeUpShot& shot) { (void)link.send(test_shot_message(shot)); });
}

void start_test_shot(const LinkSender& link, ShotMaker make) {
    log::info("Test shot in 3 s – switch to the GSPro window now …");
    spawn_worker("test-shot", [clone = link, make = std::move(make)]() mutable { test_shot_thread(std::move(clone), make); });
}

void start_gspro(const std::filesystem::path& launcher_path, const std::string& address, launcher::System& system) {
    if (launcher::gspro_running(address, system)) {
        log::info("GSPro is already running – not starting it again.");
        return;
    }
    log::info(fmt::format("Starting GSPro: {}", launcher_path.string()));
    if (auto r = launcher::launch(launcher_path, system)) {
        log::info("GSPro launcher opened – click »Play« there.");
    } else {
        log::info(fmt::format("Could not start GSPro: {}", r.error()));
    }
}

void spawn_start_gspro(std::filesystem::path launcher_path, std::string address) {
    spawn_worker("start-gspro", [path = std::move(launcher_path), address = std::move(address)] { start_gspro(path, address); });
}

}  // namespace kestrin::ui
