// The process entry: claims the data folder, then hands over to the main window's start-up.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <memory>
#include <fmt/format.h>

#include "app/hub/hub.h"
#include "app/update/update.h"
#include "core/engine/engine.h"
#include "core/settings/settings.h"
#include "core/thread/thread.h"
#include "core/ui/dialog/dialog.h"
#include "core/ui/ui.h"
#include "premium/build.h"

// The application icon: a 1024 × 1024 RGBA PNG.
extern const unsigned char kestrin_icon_png[];
extern const std::size_t kestrin_icon_png_size;

namespace kestrin::app {

int main() {
    // Claimed first, for the whole process; the start-up's own claim then succeeds at once.
    (void)settings::Settings::claim_data_dir();
    kestrin::update::register_source(std::make_unique<update::LatestJsonSource>());
    const bool demo = std::getenv(DEMO_ENV) != nullptr;
    std::optional<premium::hub::Hub> hub;
    // Built from the settings the start-up loads, before the engine starts: the training
    // features' view of the shots is fed from the event bus from the first shot on. Only with the
    // data folder and the hub.
    const ui::SectionsFor sections = [&](const settings::Settings& loaded) {
        hub = setup_hub(demo, loaded);
        return hub ? premium::build(*hub, loaded) : ui::PageList{};
    };
    ui::dialog::LinuxDialogs dialogs;
    auto ran = ui::run_with_sections(sections, dialogs, {kestrin_icon_png, kestrin_icon_png_size});
    if (!ran) std::fputs(fmt::format("the app window could not be started: {}\n", ran.error()).c_str(), stderr);
    // Every worker stops and is joined before main returns and statics are destroyed: the bag
    // worker writes the last bag still queued on its way out.
    return thread::finish(ran ? 0 : 1);
}

}  // namespace kestrin::app

int main() { return kestrin::app::main(); }
