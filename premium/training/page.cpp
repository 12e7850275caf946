// The training page: page slots, the frame step and the choice of the body.
#include "premium/training/page.h"

#include <fmt/format.h>
#include <mutex>

#include "core/i18n/i18n.h"
#include "core/log/log.h"
#include "core/ui/host/host.h"
#include "imgui.h"
#include "premium/text/texts.h"

namespace premium::training {

namespace settings = kestrin::settings;

TrainingPage::TrainingPage(hub::Hub hub, std::shared_ptr<session::overlay::GappingOverlay> overlay,
                           runner::Training training, BagClubs bag)
    : hub_(std::move(hub)), overlay_(std::move(overlay)), training_(std::move(training)), bag_(std::move(bag)) {}

std::string TrainingPage::id() const { return std::string(text::PAGE_ID); }
std::string TrainingPage::label() const { return std::string(kestrin::i18n::tr(text::PAGE_LABEL)); }
std::optional<std::string> TrainingPage::after() const { return std::string(text::PAGE_AFTER); }

std::optional<std::vector<bag::Club>> bag_clubs(bag::tile::SharedBag& shared) {
    std::lock_guard lock(shared.mutex);
    if (!shared.state.loaded) return std::nullopt;
    return shared.state.bag.clubs;
}

std::optional<bool> gspro_push(const std::optional<bool>& pushed, bool setting) {
    if (pushed == setting) return std::nullopt;
    return setting;
}

std::expected<void, std::string> save_overlay_position(kestrin::ui::page::PageContext& context,
                                                       std::optional<settings::OverlayPos> position) {
    session::overlay::apply(position, context.settings);
    session::overlay::apply(position, context.saved);
    // The saved copy, not the working one: edits the settings page has not saved stay unsaved.
    auto saved = context.saved.save();
    if (!saved) kestrin::log::info(fmt::format("Could not save the settings: {}", saved.error()));
    return saved;
}

void TrainingPage::ui(kestrin::ui::page::PageContext& context) {
    if (const auto push = gspro_push(gspro_results_, context.settings.gspro_results)) {
        hub_.set_gspro_results(*push);
        gspro_results_ = push;
    }
    unit_ = units::Distance::of(context.settings.meters);
    if (overlay_) overlay_->metres = context.settings.meters;
    training_.repaint_with(kestrin::ui::host::wake);
    const runner::View view = training_.view();
    // Until the runner has looked at the stored history the page stands in for what it will show
    // (a session's counts wait, START is off): the frame is unfinished. The runner's next view,
    // the loaded one, wakes the frame.
    if (!view.loaded) kestrin::ui::host::drawing_unfinished();

    const ImVec2 at = ImGui::GetCursorScreenPos();
    const ImVec2 room = ImGui::GetContentRegionAvail();
    const Rect body{{at.x, at.y}, {at.x + room.x, at.y + room.y}};
    controls_.clear();
    Frame frame{training_, unit_, controls_};
    switch (body_of(view)) {
        case Body::Running:
            // The shell draws at least every 250 ms, which keeps the running panel current.
            running_panel(frame, body, view, *view.session);
            break;
        case Body::Result: result_panel(frame, body, *view.report); break;
        case Body::Start: {
            const StartLayout layout = start_layout(to_points(body));
            bool start_pressed = false;
            start_panel(frame, to_pixels(layout.start), view, bag_ ? bag_() : std::nullopt, shots_per_club,
                        start_pressed);
            show_overlay_ = show_overlay_ || start_pressed;
            if (layout.finished) finished_panel(frame, to_pixels(*layout.finished));
            break;
        }
    }

    const bool requested = std::exchange(show_overlay_, false);
    if (!overlay_) return;
    if (const auto save = overlay_save(context.settings, requested)) (void)save_overlay_position(context, *save);
}

}  // namespace premium::training
