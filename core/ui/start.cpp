// Main-window start-up: single instance, settings, language, engine, update check, window.
#include <cstdlib>
#include <fmt/format.h>
#include <thread>

#include "core/gspro/gspro.h"
#include "core/i18n/i18n.h"
#include "core/launcher/launcher.h"
#include "core/log/log.h"
#include "core/notify/notify.h"
#include "core/ui/style/style.h"
#include "core/ui/ui.h"
#include "core/update/update.h"

namespace kestrin::ui {
namespace {

std::string with_app(std::string_view text, std::string_view app) {
    std::string out(text);
    if (auto at = out.find("{app}"); at != std::string::npos) out.replace(at, 5, app);
    return out;
}

// The engine's threads for these settings; the sender carries the test shot to the link.
// The engine's start is not in this build yet: the link answers every send as ended.
LinkSender start_engine(const settings::Settings& loaded) {
    (void)loaded.to_config();
    return LinkSender{};
}

// GSPro start on its own detached thread.
void start_gspro(const std::filesystem::path& launcher_path, const std::string& address) {
    if (launcher::gspro_running(address)) {
        log::info("GSPro is already running – not starting it again.");
        return;
    }
    log::info(fmt::format("Starting GSPro: {}", launcher_path.string()));
    if (auto r = launcher::launch(launcher_path)) log::info("GSPro launcher opened – click »Play« there.");
    else log::info(fmt::format("Could not start GSPro: {}", r.error()));
}

}  // namespace

host::WindowOptions main_window_options(const settings::Settings& loaded, std::span<const unsigned char> icon_png) {
    const InitialSize size = initial_size(loaded.ui_scale, loaded.window_size);
    const float s = loaded.ui_scale.value_or(1.0f);
    host::WindowOptions o;
    o.id = std::string(host::MAIN_VIEWPORT);
    o.title = std::string(APP_NAME);
    o.width = static_cast<int>(round_half_away(size.inner.w));
    o.height = static_cast<int>(round_half_away(size.inner.h));
    o.min_width = static_cast<int>(round_half_away(BASE.w * s));
    o.min_height = static_cast<int>(round_half_away(BASE.h * s));
    o.transparent = true;
    if (!icon_png.empty()) o.icon = host::decode_image(icon_png.data(), icon_png.size());
    return o;
}

std::expected<void, std::string> run_with_sections(PageList sections, dialog::Dialogs& dialogs,
                                                   std::span<const unsigned char> icon_png) {
    if (auto held = settings::Settings::claim_data_dir()) {
        const std::string name = held->former.value_or(std::string(APP_NAME));
        log::info(held->former ? fmt::format("{} is still running; this instance stops", name)
                               : fmt::format("{} is already running; this instance stops", name));
        i18n::set(i18n::Language());
        const std::string_view text = held->former ? i18n::tr("{app} is still running.") : i18n::tr("{app} is already running.");
        dialogs.info(APP_NAME, with_app(text, name));
        return {};
    }
    settings::Settings loaded = settings::Settings::load();
    i18n::set(loaded.language);
    notify::ENABLED = loaded.notifications;
    log::info(fmt::format("{} {} started", APP_NAME, update::installed()));
    LinkSender link = start_engine(loaded);
    gspro::DEBUG = loaded.debug;
    if (!std::getenv("PELLIMOR_DEMO") && loaded.check_updates) update::check_in_background();
    if (loaded.auto_start_gspro) {
        if (!loaded.launcher_path) {
            log::info("Auto-start is on, but no GSPro launcher is selected (Settings).");
        } else {
            try {
                std::thread(start_gspro, *loaded.launcher_path, loaded.gspro_addr).detach();
            } catch (const std::system_error&) {
                std::fputs("failed to spawn thread\n", stderr);
                std::abort();
            }
        }
    }
    const host::WindowOptions options = main_window_options(loaded, icon_png);
    return host::run(options, style::setup_style(), [&](host::Host& host) -> std::unique_ptr<host::App> {
        return create_app(host, std::move(link), std::move(loaded), std::move(sections));
    });
}

}  // namespace kestrin::ui
