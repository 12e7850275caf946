// The EXPORT control of the bag tile's header: its menu of formats, the native save dialog with
// the suggested file name, and the card thread it starts; the tile's body shows the message.
#include "core/club/club.h"
#include "core/i18n/i18n.h"
#include "core/ui/kit/kit.h"
#include "premium/bag/tile/views.h"
#include "premium/text/texts.h"

namespace premium::bag::tile::views {

namespace kit = kestrin::ui::kit;
using kestrin::i18n::tr;
using kit::pt;

void export_control(const BagTile& tile, HeaderRow& row, TileConfig& config, TileView& view, const Bag& bag,
                    BagTileState& state) {
    const std::time_t now = tile.now();
    const GappingKey key = gapping_key(view_settings(config), view.gspro_results, now, bag, tile.finished().list());
    const GappedRef result = bag.clubs.empty() ? nullptr : tile.gapping(key, now);
    const bool running = (state.export_slot && !state.export_slot->take_copy()) || state.card_asked;
    // One file dialog at a time in the program: while one is open EXPORT waits.
    const bool asking = kestrin::ui::platform::dialog_open();
    const bool enabled = export_enabled(result.get(), running) && !asking;

    const std::string_view caption = tr("EXPORT");
    row.place(text_button_size(caption));
    if (text_button(caption, enabled)) ImGui::OpenPopup("bag-export-menu");
    if ((enabled || asking) && ImGui::IsItemHovered()) {
        const std::string_view hover =
            enabled ? tr("Export the Gapping card as an image or a PDF") : tr("A file dialog is open");
        kit::tooltip(hover);
    }

    std::optional<CardFormat> chosen;
    ImGui::PushFont(kit::font(kit::Face::body, 13));
    if (ImGui::BeginPopup("bag-export-menu")) {
        for (const FormatEntry& entry : FORMAT_MENU) {
            const std::string_view text = tr(entry.label);
            if (ImGui::Selectable(std::string(text).c_str(), false)) chosen = entry.format;
        }
        ImGui::EndPopup();
    }
    ImGui::PopFont();
    if (!chosen || !result) return;

    card::ExportJob job;
    job.rows = std::shared_ptr<const std::vector<gapping::Row>>(result, &result->rows);
    job.marks = std::shared_ptr<const std::vector<gapping::gaps::Mark>>(result, &result->marks);
    job.bag = key.bag;
    job.period = key.period;
    job.today = key.today;
    job.session = key.session;
    job.snapshot = tile.hub().snapshot();
    job.unit = units::Distance::of(view.meters);
    job.format = *chosen;
    job.translate = [](std::string_view s) { return std::string(kestrin::i18n::tr(s)); };
    job.club_name = [](std::string_view code) { return kestrin::club::name(code); };
    job.repaint = tile.options().repaint;

    // The dialog is asked off the frame, which goes on drawing while it is open.
    BagTileState::CardAsked asked{{}, std::move(job)};
    auto choose = [saver = tile.options().saver, title = std::string(tr("Save the Gapping card")),
                   name = card::suggested_name(key.today, *chosen)] { return saver->choose(title, name); };
    if (asked.dialog.ask(std::move(choose))) state.card_asked = std::move(asked);
}

void take_card_answer(BagTileState& state) {
    if (!state.card_asked) return;
    std::optional<kestrin::ui::platform::Chosen> answer = state.card_asked->dialog.take();
    if (!answer) return;
    card::ExportJob job = std::move(state.card_asked->job);
    state.card_asked.reset();
    if (*answer && !**answer) return;  // cancelled: the last message stays
    if (!*answer) {
        // No dialog could be shown: say so where the message of an export stands.
        auto slot = std::make_shared<card::ExportSlot>();
        slot->message = kestrin::i18n::fill(tr(text::CARD_EXPORT_FAILED), "{e}", answer->error());
        state.export_slot = std::move(slot);
        return;
    }
    job.path = ***answer;
    state.export_slot = card::start_export(std::move(job));
}

}  // namespace premium::bag::tile::views
