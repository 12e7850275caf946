// Main-window start-up: single instance, settings, language, engine, update check, window.
#include <cstdlib>
#include <fmt/format.h>

#include "core/engine/engine.h"
#include "core/gspro/gspro.h"
#include "core/i18n/i18n.h"
#include "core/log/log.h"
#include "core/notify/notify.h"
#include "core/ui/play/play.h"
#include "core/ui/style/style.h"
#include "core/ui/ui.h"
#include "core/update/update.h"

namespace kestrin::ui {

// Brings the program up to its main window: run_with_sections claims the data directory, loads the
// settings, applies them, starts the engine and passes it all to the window's run loop, with the
// size and icon worked out by main_window_options. The claim comes first, so a second instance
// stops before it loads settings or starts an engine.
host::WindowOptions main_window_options(const settings::Settings& loaded, std::span<const unsigned char> icon_png) {
    const InitialSize size = initial_size(loaded.ui_scale, loaded.window_size);
    host::WindowOptions o;
    o.id = std::string(host::MAIN_VIEWPORT);
    o.title = std::string(APP_NAME);
    o.width = static_cast<int>(round_half_away(size.inner.w));
    o.height = static_cast<int>(round_half_away(size.inner.h));
    o.min_width = static_cast<int>(round_half_away(size.min.w));
    o.min_height = static_cast<int>(round_half_away(size.min.h));
    o.transparent = true;
    if (!icon_png.empty()) o.icon = host::decode_image(icon_png.data(), icon_png.size());
    return o;
}

std::expected<void, std::string> run_with_sections(const SectionsFor& sections_for, dialog::Dialogs& dialogs,
                                                   std::span<const unsigned char> icon_png) {
    if (auto held = settings::Settings::claim_data_dir()) {
        const std::string name = held->former.value_or(std::string(APP_NAME));
        log::info(held->former ? fmt::format("{} is still running; this instance stops", name)
                               : fmt::format("{} is already running; this instance stops", name));
        // The settings are not loaded yet, so this message uses the default language rather than
        // the chosen one.
        i18n::set(i18n::Language());
        const std::string_view text = held->former ? i18n::tr("{app} is still running.") : i18n::tr("{app} is already running.");
        dialogs.info(APP_NAME, i18n::fill(text, "{app}", name));
        // Another running instance is reported to the user but is no error to the caller.
        return {};
    }
    settings::Settings loaded = settings::Settings::load();
    PageList sections = sections_for ? sections_for(loaded) : PageList{};
    i18n::set(loaded.language);
    notify::ENABLED = loaded.notifications;
    log::info(fmt::format("{} {} started", APP_NAME, update::installed()));
    // The engine's threads for these settings; the sender carries the play page's test shots.
    LinkSender link = engine::start(loaded.to_config());
    gspro::DEBUG = loaded.debug;
    // The variable only has to exist: even an empty value turns the update check off.
    if (!std::getenv("PELLIMOR_DEMO") && loaded.check_updates) update::check_in_background();
    if (loaded.auto_start_gspro) {
        if (!loaded.launcher_path) {
            log::info("Auto-start is on, but no GSPro launcher is selected (Settings).");
        } else {
            spawn_start_gspro(*loaded.launcher_path, loaded.gspro_addr);
        }
    }
    const host::WindowOptions options = main_window_options(loaded, icon_png);
    // The callback moves the link, settings and sections out of this function's locals, so it has
    // to run before this function returns, and a second call would find them moved from. The
    // options are built beforehand for the same reason.
    return host::run(options, style::setup_style(), [&](host::Host& host) -> std::unique_ptr<host::App> {
        return create_app(host, std::move(link), std::move(loaded), std::move(sections));
    });
}

}  // namespace kestrin::ui
