// The settings page.
#include <algorithm>
#include <fmt/format.h>

#include "core/launcher/launcher.h"
#include "core/notify/notify.h"
#include "core/state/state.h"
#include "core/ui/kit/kit.h"
#include "core/ui/pages/card_style.h"
#include "core/ui/pages/settings.h"
#include "core/update/update.h"
#include "imgui_internal.h"

namespace kestrin::ui {
namespace {

constexpr float ROW = 34;
// Height in points of the two fixed card rows: 184 for the upper row, a gap of 10, then 140 for
// the lower row, which starts at 194. The literals in settings_cards have to change together with
// this sum.
constexpr float FIXED_CARDS = 334;

float pt(float points) { return kit::pt(points); }

// Text with its left edge at x, vertically centred in a row allocated here.
void hint(std::string_view text) {
    ImFont* f = kit::font(kit::Face::body, 12);
    const float w = kit::text_width(f, pt(12), text);
    // Read before Dummy, which moves the cursor on. The text itself goes straight to the draw list
    // and takes no room in the layout, so Dummy is what lets a following SameLine or row line up.
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(w, pt(ROW)));
    kit::draw_text_centred_y(ImGui::GetWindowDrawList(), f, pt(12), ImVec2(at.x, at.y + pt(ROW / 2)), kit::DIM_TEXT,
                             text);
}

// Refers to the item submitted last, so it has to be called directly after the control it
// explains.
void tooltip_on_hover(std::string_view text) {
    if (ImGui::IsItemHovered()) kit::tooltip(text);
}

// The width of a secondary button with this caption (13-point text and the card's padding).
float secondary_width(std::string_view caption) {
    // Uses the frame padding in force at the time of the call, so it matches the button only when
    // called under the same style as the button, inside the card's content.
    return kit::text_width(kit::font(kit::Face::body, 13), pt(13), caption) + 2 * ImGui::GetStyle().FramePadding.x;
}

// A settings row: its own identity from the label, the label, then the controls.
template <class Controls>
void row(std::string_view label, Controls&& controls) {
    const std::string_view shown = i18n::tr(label);
    // The two-pointer form is used because a string_view need not end in a null byte. The ID keeps
    // equal control names in different rows apart. It is made from the translated label, so it
    // differs between languages.
    ImGui::PushID(shown.data(), shown.data() + shown.size());
    ImGui::BeginGroup();
    kit::setting_label(shown, ROW);
    ImGui::SameLine();
    controls();
    ImGui::EndGroup();
    ImGui::PopID();
}

// What the state tells the cards, copied under its lock.
struct Seen {
    std::optional<std::string> device;
    std::optional<uint8_t> battery;
    uint8_t r10_code = 0;
    std::optional<update::CheckStatus> update_status;
    std::optional<std::string> release_version;
};

Seen read_state() {
    Seen s;
    // The lock is held until the function returns. The cards then draw from the copy, so no
    // drawing happens under the lock.
    auto st = state::lock();
    s.device = st->device;
    s.battery = st->battery;
    s.r10_code = st->r10_code;
    s.update_status = st->update_status;
    if (st->release) s.release_version = st->release->version;
    return s;
}

// ---- Cards

void gspro_card(SettingsPage& page, settings::Settings& working) {
    row("Launcher", [&] {
        const std::string_view choose = i18n::tr("Choose …");
        const std::string_view find = i18n::tr("Find");
        const float spacing = ImGui::GetStyle().ItemSpacing.x;
        // What is left of the row after both buttons and the two gaps. With 400 pixels available,
        // buttons of 60 and 80 and a spacing of 8, the box gets 400 - 60 - 80 - 16 = 244 pixels. A
        // negative result is raised to 0 below and then divided by the scale to turn pixels into
        // points.
        const float box = ImGui::GetContentRegionAvail().x - secondary_width(choose) - secondary_width(find) - 2 * spacing;
        kit::labelled_row(launcher_box_text(working.launcher_path), std::max(box, 0.0f) / kit::scale());
        ImGui::SameLine();
        // Unlike the file dialog, this search runs within the frame, and its result is applied at
        // once.
        if (kit::secondary_button(find, true)) apply_found_launchers(working, page.status, launcher::find_gspro_launchers());
        ImGui::SameLine();
        // The dialog is asked off the frame; its answer is taken by a later one. One file dialog
        // at a time: while one is open the button waits.
        if (auto answer = page.choosing.take()) apply_chosen_launcher(working, *answer);
        // Read once, after a finished answer was taken and before the button can start a new
        // dialog. The button and the tooltip below use the same value, so the click that opens a
        // dialog does not also bring up the tooltip in that frame.
        const bool asking = platform::dialog_open();
        if (kit::secondary_button(choose, !asking)) {
            std::string title(i18n::tr("Choose GSPro launcher (CrossOver app)"));
            // The closure holds its own copy of the title and its own share of the chooser, and no
            // reference to the page, because the dialog may still be open when the page is gone.
            page.choosing.ask([chooser = page.chooser, title = std::move(title)] {
                return chooser->choose(title, "Applications", "app");
            });
        }
        // ImGui reports no hover for a disabled item unless this flag is given, and the button is
        // disabled exactly when the tooltip is wanted.
        if (asking && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) kit::tooltip(i18n::tr("A file dialog is open"));
    });
    row("Address", [&] {
        ImGui::SetNextItemWidth(pt(130));
        kit::text_field("##address", working.gspro_addr, i18n::tr("Address"));
        ImGui::SameLine();
        hint(i18n::tr("Applies after restart"));
    });
    row("Autostart", [&] { kit::toggle(working.auto_start_gspro, i18n::tr("Open GSPro on start")); });
}

void display_card(SettingsPage& page, page::PageContext& context) {
    settings::Settings& working = context.settings;
    row("Language", [&] {
        ImGui::SetNextItemWidth(pt(128));
        // BeginCombo needs a null-terminated text, so the label is copied into a string first.
        const std::string shown(working.language.label());
        if (ImGui::BeginCombo("##language", shown.c_str())) {
            language_choice(working.language);
            ImGui::EndCombo();
        }
    });
    row("Units", [&] {
        // Speed and distance are separate settings, so km/h together with yards is a valid choice.
        // Both tables are static and are built on the first draw only.
        static const std::pair<bool, std::string> speeds[] = {{true, "km/h"}, {false, "mph"}};
        static const std::pair<bool, std::string> distances[] = {{true, "m"}, {false, "yd"}};
        kit::segmented<bool>(working.metric, speeds);
        ImGui::SameLine(0, pt(4));
        kit::segmented<bool>(working.meters, distances);
    });
    row("Interface", [&] {
        static const std::pair<std::optional<float>, std::string> scales[] = {
            {std::nullopt, "Auto"}, {1.0f, "100 %"}, {1.25f, "125 %"}, {1.5f, "150 %"}};
        // Starts from the saved copy, not the working one, because a choice here is written at
        // once and does not wait for SAVE. The control edits this local value, and save_ui_scale
        // then puts it into both copies. Its result is dropped because it has already logged a
        // failure.
        std::optional<float> scale = context.saved.ui_scale;
        // The fit test compares the scaled base size with the room, both in screen pixels.
        if (kit::segmented_scale(scale, scales, page.room ? page.room() : std::nullopt,
                                 i18n::tr("Too large for this screen")))
            (void)save_ui_scale(context.saved, working, scale);
    });
}

void r10_card(settings::Settings& working, const Seen& seen) {
    row("Ball distance", [&] {
        kit::stepper(working.tee_distance, {1.5f, 4.0f}, "m", 0.05f);
        tooltip_on_hover(i18n::tr("Distance from the R10 to the ball; default 2.10 m"));
        ImGui::SameLine();
        hint(i18n::tr("Applies after restart"));
    });
    row("Device", [&] {
        const DeviceLine line = device_line(seen.device, seen.battery, seen.r10_code);
        const ImVec2 at = ImGui::GetCursorScreenPos();
        // InvisibleButton needs a size that is not zero, so a row without any room left still gets
        // one pixel.
        const float w = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
        // The button draws nothing. It takes the row's space and gives the tooltip an item to
        // test, while the dot and the text are painted over it through the draw list. The tooltip
        // call has to follow it directly.
        ImGui::InvisibleButton("device", ImVec2(w, pt(ROW)));
        if (line.hover) tooltip_on_hover(*line.hover);
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const float cy = at.y + pt(ROW / 2);
        dl->AddCircleFilled(ImVec2(at.x + pt(4), cy), pt(4), kit::rgb(line.dot.r, line.dot.g, line.dot.b));
        kit::draw_text_centred_y(dl, kit::font(kit::Face::body, 14), pt(14), ImVec2(at.x + pt(16), cy), kit::TEXT,
                                 line.text);
    });
}

void notifications_card(settings::Settings& working, const Seen& seen) {
    row("Notifications", [&] {
        // The right edge is worked out before any control moves the cursor. Both the switch's room
        // and the button's position are measured from it.
        const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
        const std::string_view test = i18n::tr("Test");
        // The switch leaves room for the button (a narrow card: 150 % on a small screen).
        const float room = right - secondary_width(test) - ImGui::GetStyle().ItemSpacing.x - ImGui::GetCursorScreenPos().x;
        // The running notifier follows the switch immediately, while the settings file gets the
        // new value only with SAVE.
        if (kit::toggle(working.notifications, i18n::tr("Notify about problems"), room))
            notify::ENABLED = working.notifications;
        tooltip_on_hover(i18n::tr("Low R10 battery, R10 errors (e.g. tilted), lost connections, shots not delivered"));
        ImGui::SameLine();
        // Moves the button to the right edge of the card. The max keeps it from sliding back over
        // the switch when the row is too narrow for both.
        ImGui::SetCursorScreenPos(ImVec2(std::max(right - secondary_width(test), ImGui::GetCursorScreenPos().x),
                                         ImGui::GetCursorScreenPos().y));
        if (kit::secondary_button(test, true)) notify::send_now("Notifications are working.");
        tooltip_on_hover(i18n::tr(notification_test_hint()));
    });
    row("Updates", [&] {
        const float right = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
        const std::string_view caption = i18n::tr("Update");
        const float room =
            right - secondary_width(caption) - ImGui::GetStyle().ItemSpacing.x - ImGui::GetCursorScreenPos().x;
        kit::toggle(working.check_updates, i18n::tr("Check on start"), room);
        tooltip_on_hover(i18n::tr("Asks for the latest version when the app starts"));
        ImGui::SameLine();
        ImGui::SetCursorScreenPos(ImVec2(std::max(right - secondary_width(caption), ImGui::GetCursorScreenPos().x),
                                         ImGui::GetCursorScreenPos().y));
        // No status yet counts as not checking, so the button is enabled before the first check.
        // During a check it is disabled, and a second one cannot be started from here.
        const bool checking = seen.update_status && seen.update_status->kind == update::CheckStatus::Kind::Checking;
        if (kit::secondary_button(caption, !checking)) update::check_in_background();
        tooltip_on_hover(i18n::tr("Asks for the latest version now"));
    });
}

void version_line_at(ImVec2 card_max_x_top, const Seen& seen) {
    // The release version is handed over only while an update is available. In the other states it
    // is withheld even if the state still holds a release.
    const VersionLine line = version_line(update::installed(), seen.update_status,
                                          seen.update_status && seen.update_status->kind == update::CheckStatus::Kind::Available
                                              ? seen.release_version
                                              : std::nullopt);
    ImFont* f = kit::font(kit::Face::body, 12);
    const float w = kit::text_width(f, pt(12), line.text);
    const float h = pt(12);
    // The text ends 16 points inside the card's right edge and is centred 21 points below its top.
    // At scale 1, with the corner at (800, 194) and a text 100 wide, the box runs from (684, 209)
    // to (784, 221).
    const ImVec2 min(card_max_x_top.x - pt(16) - w, card_max_x_top.y + pt(21) - h / 2);
    const ImVec2 max(min.x + w, min.y + h);
    kit::draw_text_centred_y(ImGui::GetWindowDrawList(), f, h, ImVec2(min.x, card_max_x_top.y + pt(21)), kit::DIM_TEXT,
                             line.text);
    const ImGuiID id = ImGui::GetID("update-check");
    // ItemAdd registers the box for hovering without moving the layout cursor, so this line takes
    // no space from the cards. It returns false when the box is clipped, and the hover test is
    // then skipped.
    if (ImGui::ItemAdd(ImRect(min, max), id) && ImGui::IsItemHovered())
        kit::tooltip(line.hover);
}

}  // namespace

// In the initialisers the name in parentheses is the parameter, which was taken by value and is
// moved into the member. An empty room function is accepted: display_card tests it before calling
// and then passes on that the room is unknown.
SettingsPage::SettingsPage(SettingsCards cards, Room room, std::shared_ptr<platform::LauncherChooser> chooser)
    : cards(std::move(cards)), room(std::move(room)), chooser(std::move(chooser)) {}

std::string SettingsPage::label() const { return std::string(i18n::tr("SETTINGS")); }

void SettingsPage::ui(page::PageContext& context) {
    // The cards scroll above a fixed footer: 12 points of gap, then the 38-point footer on the
    // body's bottom margin. Placed by position, so no item spacing adds to the sum.
    const float footer = pt(38);
    // Position and room are read before the child window is submitted, because that moves the
    // cursor. The whole footer is placed from these two values.
    const ImVec2 top = ImGui::GetCursorScreenPos();
    const ImVec2 room = ImGui::GetContentRegionAvail();
    // At scale 1 and a height of 700, the cards get 700 - 12 - 38 = 650.
    const float max_h = std::max(room.y - pt(12) - footer, 0.0f);
    if (ImGui::BeginChild("settings-cards", ImVec2(0, max_h), false, ImGuiWindowFlags_NoBackground))
        settings_cards(*this, context);
    // ImGui requires EndChild after every BeginChild, even one that returned false, so it stays
    // outside the condition.
    ImGui::EndChild();

    const ImVec2 f_min(top.x, top.y + max_h + pt(12));
    const ImVec2 f_max(f_min.x + room.x, f_min.y + footer);
    ImGui::SetCursorScreenPos(f_min);

    // Worked out after the cards were drawn, so an edit made in this frame enables SAVE in the
    // same frame.
    const bool unsaved = unsaved_changes(context.saved, context.settings, cards);
    const ImVec2 save_min(f_max.x - pt(160), f_min.y);
    if (kit::button(save_min, f_max, i18n::tr("SAVE"), 0, true, unsaved, i18n::tr("No changes")))
        save_settings(context.saved, context.settings, cards, status);

    const std::string_view reset = i18n::tr("RESET SHOTS VIEW");
    const float w = kit::text_width(kit::font(kit::Face::cond, 19), pt(19), reset);
    if (kit::button(f_min, ImVec2(f_min.x + w + pt(40), f_max.y), reset, 0, false, reset_enabled(context.saved),
                    i18n::tr("The shots view is as it came")))
        confirm_reset = true;
    // The flag outlives the click: the dialog has to be submitted again in each frame until it is
    // answered.
    if (confirm_reset) {
        switch (kit::confirm("reset-shot-pages", i18n::tr("Reset the shots view?"),
                             i18n::tr("All pages and tiles go back to how they came. Your shots are kept."),
                             i18n::tr("RESET"))) {
            case kit::CONFIRM_OPEN: break;
            case kit::CONFIRMED:
                confirm_reset = false;
                reset_shots_view(context.saved, context.settings, status);
                break;
            // Any other answer closes the dialog and leaves the shots view as it is.
            default: confirm_reset = false; break;
        }
    }

    // Status line: right edge 14 points left of SAVE, on the footer's centre.
    const std::string line = status_line(unsaved_changes(context.saved, context.settings, cards), status);
    if (!line.empty()) {
        ImFont* f = kit::font(kit::Face::body, 13);
        const float lw = kit::text_width(f, pt(13), line);
        kit::draw_text_centred_y(ImGui::GetWindowDrawList(), f, pt(13),
                                 ImVec2(save_min.x - pt(14) - lw, (f_min.y + f_max.y) / 2), kit::DIM_TEXT, line);
    }
}

void settings_cards(SettingsPage& page, page::PageContext& context) {
    const float w = ImGui::GetContentRegionAvail().x;
    const ImVec2 o = ImGui::GetCursorScreenPos();
    // The cards are placed at absolute positions, so their full height is reserved up front. This
    // gives the scroll area its content size.
    ImGui::Dummy(ImVec2(w, pt(FIXED_CARDS + extension_cards_height(page.cards))));
    // One snapshot serves all the cards of this frame, so the device line and the version line
    // cannot show different moments.
    const Seen seen = read_state();
    // Two equal columns with a gap of 10 points. At scale 1 a width of 810 gives columns of 400,
    // the right one starting 410 from the left edge.
    const float c = (w - pt(10)) / 2;
    const float right = o.x + c + pt(10);

    // Wraps a card's drawing so that the style object exists for exactly as long as the content is
    // drawn. The inner lambdas refer to locals of this function, so they must run before it
    // returns.
    auto content = [](auto&& draw) {
        return [draw] {
            CardContentStyle style;
            draw();
        };
    };
    kit::card(o, ImVec2(o.x + c, o.y + pt(184)), i18n::tr("GSPRO"), 3,
              content([&] { gspro_card(page, context.settings); }));
    kit::card(ImVec2(right, o.y), ImVec2(right + c, o.y + pt(184)), i18n::tr("DISPLAY"), 4,
              content([&] { display_card(page, context); }));
    kit::card(ImVec2(o.x, o.y + pt(194)), ImVec2(o.x + c, o.y + pt(FIXED_CARDS)), "R10", 5,
              content([&] { r10_card(context.settings, seen); }));
    kit::card(ImVec2(right, o.y + pt(194)), ImVec2(right + c, o.y + pt(FIXED_CARDS)),
              i18n::tr("NOTIFICATIONS & UPDATES"), 6, content([&] { notifications_card(context.settings, seen); }));
    // Comes after the notifications card, whose top right corner it is given, so the text is
    // painted over the card and not under it.
    version_line_at(ImVec2(right + c, o.y + pt(194)), seen);
    lay_out_cards(page.cards, context.saved, o.x, o.y + pt(FIXED_CARDS), w);
}

void language_choice(i18n::Language& language) {
    for (const auto& choice : language_choices()) {
        const bool selected = language.text() == choice.code;
        // The code serves as ID, so two entries with the same label would still be separate items.
        ImGui::PushID(choice.code.c_str());
        if (ImGui::Selectable(choice.label.c_str(), selected)) language = i18n::Language(choice.code);
        ImGui::PopID();
    }
}

}  // namespace kestrin::ui
