// The CSV export: the layout dialog, the save dialog and the file, and the status it leaves.
#include <algorithm>

#include <fmt/format.h>

#include "core/files/files.h"
#include "core/i18n/i18n.h"
#include "core/log/log.h"
#include "core/ui/explorer/explorer.h"
#include "core/ui/kit/kit.h"
#include "imgui_internal.h"

namespace kestrin::ui::explorer {
namespace {

using kit::pt;

// Paints the choice of a CSV layout and turns a chosen path into a written file and a status text.
// export_dialog is drawn frame by frame until it returns true, with the picked layout in its out
// parameter, or that parameter untouched when the user backs out. export_question supplies the
// title and proposed file name for a layout, and export_to takes the outcome of choosing a path.
// Nothing is kept here between these steps, so the caller carries the layout from one to the next.
constexpr ImU32 ROW_FILL_HOVER = kit::rgb(42, 63, 108);

struct Layout {
    history::ExportFormat format;
    std::string_view title;        // shown as it stands
    std::string_view description;  // translated
};
// The dialog lists the rows in this order. Descriptions are stored untranslated and looked up when
// painted, so a change of language needs no new table.
constexpr std::array<Layout, 3> LAYOUTS = {{
    {history::ExportFormat::KestrinConnect, "Kestrin Connect", "All values of this app, one row per shot"},
    {history::ExportFormat::GarminGolf, "Garmin Golf", "Columns and units like the Garmin Golf app's export"},
    {history::ExportFormat::AwesomeGolf, "Awesome Golf", "Columns like Awesome Golf's export"},
}};

void text_left_centre(ImDrawList* dl, float points, ImVec2 left_centre, ImU32 colour, std::string_view text) {
    ImFont* f = kit::font(kit::Face::body, points);
    const float size = pt(points);
    const ImVec2 e = kit::text_size(f, size, text);
    dl->AddText(f, size, ImVec2(left_centre.x, left_centre.y - e.y / 2), colour, text.data(), text.data() + text.size());
}

// One layout row, 50 points high across the dialog; true when clicked.
bool layout_row(const Layout& layout, float width) {
    const ImVec2 min = ImGui::GetCursorScreenPos();
    const ImVec2 size(width, pt(50));
    // Each row's button has the same name, so the format's number keeps their ImGui ids apart; two
    // entries with one format would clash.
    ImGui::PushID(static_cast<int>(layout.format));
    const bool clicked = ImGui::InvisibleButton("layout", size);
    const bool hovered = ImGui::IsItemHovered();
    kit::report_access("button", layout.title);
    ImGui::PopID();
    const ImVec2 max(min.x + size.x, min.y + size.y);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The button itself is invisible and is submitted first, because the fill and border depend on
    // whether it is hovered.
    dl->AddRectFilled(min, max, hovered ? ROW_FILL_HOVER : kit::SECONDARY_BODY, pt(6));
    kit::stroke_inside(dl, min, max, pt(6), hovered ? kit::ACCENT : kit::SECONDARY_LINE, pt(1));
    text_left_centre(dl, 14, ImVec2(min.x + pt(14), min.y + pt(16)), kit::WHITE, layout.title);
    text_left_centre(dl, 12, ImVec2(min.x + pt(14), min.y + pt(35)), kit::LABEL_TEXT, i18n::tr(layout.description));
    if (hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    return clicked;
}

}  // namespace

// For display only: export_to writes to the real path and puts this form into its message.
std::string shown_path(const std::filesystem::path& path) { return log::redact_home(path.string(), log::home()); }

std::expected<void, std::string> write_export(const std::filesystem::path& path, std::string_view text) {
    return files::replace(path, text);
}

ExportQuestion export_question(history::ExportFormat format, std::time_t now) {
    return {std::string(i18n::tr("Export shots as CSV")), history::export_file_name(format, now)};
}

// The outcome has three cases: an error, success without a path, and a path.
std::string export_to(const std::vector<history::ShotRecord>& shots, history::ExportFormat format,
                      const platform::Chosen& chosen) {
    if (!chosen) return i18n::fill(i18n::tr("Export failed: {e}"), "{e}", chosen.error());
    // Nothing was chosen, which is no failure: the empty status says so.
    if (!*chosen) return {};
    const std::filesystem::path& path = **chosen;
    // The system's text of the failure in the interface language, where it has a translation.
    if (auto written = write_export(path, history::export_text(format, shots)); !written)
        return i18n::fill(i18n::tr("Export failed: {e}"), "{e}", i18n::tr(written.error()));
    // The message counts the rows written, as the dialog did.
    const auto rows = std::ranges::count_if(shots, history::exported);
    // The number goes in before the path, so a folder name that happens to contain "{n}" is not
    // searched for it.
    const std::string text = i18n::fill(i18n::tr("Exported {n} shots to {path}"), "{n}", std::to_string(rows));
    return i18n::fill(text, "{path}", shown_path(path));
}

// Dereferences each pointer, so none may be null. It uses the same test as export_to, so both give
// the same number for the same shots.
size_t export_rows(std::span<const history::ShotRecord* const> shots) {
    return static_cast<size_t>(std::ranges::count_if(shots, [](const history::ShotRecord* s) { return history::exported(*s); }));
}

bool export_dialog(size_t rows, std::optional<history::ExportFormat>& chosen) {
    // A modal that is not open counts as finished; chosen stays as it was.
    if (!kit::begin_modal("export-csv", 380, 20)) return true;

    ImDrawList* dl = ImGui::GetWindowDrawList();
    const float width = ImGui::GetContentRegionAvail().x;
    bool close = false;

    const std::string title = i18n::fill(i18n::tr("Export {n} shots as CSV"), "{n}", std::to_string(rows));
    ImVec2 at = ImGui::GetCursorScreenPos();
    // Text added to the draw list does not move the cursor, so this reserves its height.
    ImGui::Dummy(ImVec2(width, pt(16)));
    dl->AddText(kit::font(kit::Face::body, 16), pt(16), at, kit::WHITE, title.data(), title.data() + title.size());
    ImGui::Dummy(ImVec2(0, pt(4)));
    ImGui::PushFont(kit::font(kit::Face::body, 13));
    ImGui::PushStyleColor(ImGuiCol_Text, kit::TEXT);
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    // Reads up to a terminating null, so the translation must end in one.
    ImGui::TextUnformatted(i18n::tr("The shots shown, with the filter. Choose the layout:").data());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    ImGui::PopFont();
    ImGui::Dummy(ImVec2(0, pt(10)));
    for (const Layout& layout : LAYOUTS) {
        if (layout_row(layout, width)) {
            chosen = layout.format;
            // The loop runs on after a click, so the remaining rows are still painted in this
            // frame.
            close = true;
        }
        ImGui::Dummy(ImVec2(0, pt(6)));
    }
    ImGui::Dummy(ImVec2(0, pt(8)));
    at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(width, pt(34)));
    const float right = at.x + width;
    if (kit::button(ImVec2(right - pt(130), at.y), ImVec2(right, at.y + pt(34)), i18n::tr("CANCEL"), 0, false, true, ""))
        close = true;
    // Escape and a click beside the dialog close it too.
    const bool dismissed = kit::end_modal(close);
    // Closing is gathered in a flag rather than returned early, so that end_modal runs for each
    // modal begun.
    return close || dismissed;
}

}  // namespace kestrin::ui::explorer
