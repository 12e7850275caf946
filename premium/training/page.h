#pragma once
// The training page object: its page slots and what it does every frame before and after the
// body (the hub's simulator-results switch, the distance unit, the gapping-session overlay kept in
// the settings). The panels it draws are in panels.h, their rules in training.h.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/settings/settings.h"
#include "core/ui/page/page.h"
#include "premium/bag/bag.h"
#include "premium/hub/hub.h"
#include "premium/session/overlay.h"
#include "premium/session/runner.h"
#include "premium/training/panels.h"
#include "premium/units/units.h"

namespace premium::training {

// The bag the start panel shows and sends: its clubs in bag order, none while it is not loaded.
// Called on the interface thread in frames that draw the start panel.
using BagClubs = std::function<std::optional<std::vector<bag::Club>>()>;

class TrainingPage final : public kestrin::ui::page::Page {
public:
    // `overlay` is the registered gapping-session overlay (alive for the whole run); without one
    // the overlay's place in the settings is not managed.
    TrainingPage(hub::Hub hub, session::overlay::GappingOverlay* overlay, runner::Training training, BagClubs bag);

    std::string id() const override;
    std::string label() const override;
    std::optional<std::string> after() const override;
    void ui(kestrin::ui::page::PageContext& context) override;

    // Where each button of the last frame stood, by its English caption (pixels of the main
    // window); for the program's automated runs.
    const Controls& controls() const { return controls_; }
    const runner::Training& training() const { return training_; }
    const units::Distance& unit() const { return unit_; }

    float shots_per_club = 10.0f;

private:
    hub::Hub hub_;
    session::overlay::GappingOverlay* overlay_;
    runner::Training training_;
    BagClubs bag_;
    units::Distance unit_ = units::Distance::of(true);
    std::optional<bool> gspro_results_;
    bool show_overlay_ = false;
    Controls controls_;
};

// The simulator-results switch to push to the hub: the setting, when nothing was pushed yet or
// the last push differs; else none.
std::optional<bool> gspro_push(const std::optional<bool>& pushed, bool setting);

// Shows the gapping-session overlay (none) or remembers where it stands, in both settings copies,
// then saves them; a failure is logged as "Could not save the settings: {}" and returned.
std::expected<void, std::string> save_overlay_position(kestrin::ui::page::PageContext& context,
                                                       std::optional<kestrin::settings::OverlayPos> position);

}  // namespace premium::training
