// The log page.
#include <algorithm>

#include "core/gspro/gspro.h"
#include "core/i18n/i18n.h"
#include "core/state/state.h"
#include "core/ui/kit/kit.h"
#include "core/ui/pages/log.h"
#include "core/ui/style/style.h"
#include "core/update/update.h"
#include "imgui.h"

namespace kestrin::ui {
namespace {

// Shows the program's log: each frame LogPage::ui fetches the lines once and gives the same list
// to the header, whose button copies them, and to the scrolling body. The body draws each line
// through style::drawable, while the copy takes the lines as they are. Between frames the page
// remembers the last copy in copied_at, which the click sets and copied_remaining clears.
constexpr float ROW = 34;

}  // namespace

LogPage::LogPage(Clipboard clipboard, const clock::Clock& clock) : clipboard(std::move(clipboard)), clock(&clock) {}

std::string LogPage::label() const { return std::string(i18n::tr("LOG")); }

Clipboard LogPage::system_clipboard() {
    // SetClipboardText expects a zero-terminated text, which a string_view does not promise, hence
    // the std::string in between.
    return [](std::string_view text) { ImGui::SetClipboardText(std::string(text).c_str()); };
}

void LogPage::ui(page::PageContext& context) {
    const std::vector<std::string> lines = state::log_lines();
    log_header(context, lines, *this);
    const float z = kit::scale();
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(10 * z, 10 * z));
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 0.0f);
    ImGui::PushStyleColor(ImGuiCol_ChildBg, kit::CARD_FILL);
    // ImGui drops the window padding of a child without a border unless this flag is set, so the
    // 10 points pushed above depend on it.
    if (ImGui::BeginChild("log-body", ImVec2(0, 0), false, ImGuiWindowFlags_AlwaysUseWindowPadding)) log_body(lines);
    ImGui::EndChild();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(3);
}

void log_header(page::PageContext& context, std::span<const std::string> lines, LogPage& page) {
    const float z = kit::scale();
    const ImVec2 row = ImGui::GetCursorScreenPos();
    const float row_right = row.x + ImGui::GetContentRegionAvail().x;

    // Title.
    const std::string_view title = i18n::tr("LOG");
    ImFont* cond = kit::font(kit::Face::cond, 15);
    const float w = kit::text_width(cond, 15 * z, title);
    ImGui::Dummy(ImVec2(w + 4 * z, ROW * z));
    kit::draw_text_centred_y(ImGui::GetWindowDrawList(), cond, 15 * z, ImVec2(row.x, row.y + (ROW / 2 + 3.75f) * z),
                             kit::DIM_TEXT, title);
    ImGui::SameLine(0, 12 * z);

    // The switch shows the saved value: it is saved the moment it changes.
    bool debug = context.saved.debug;
    if (kit::toggle(debug, i18n::tr("Log GSPro messages")))
        (void)set_debug(context.saved, context.settings, debug, gspro::DEBUG);

    // The rest of the row, from its right end.
    ImGui::SetCursorScreenPos(ImVec2(row_right, row.y));
    // The cursor is the button's only position input: copy_log_button takes it as its top right
    // corner and builds leftwards. Afterwards the cursor is set below the row for the body.
    copy_log_button(lines, page);
    ImGui::SetCursorScreenPos(ImVec2(row.x, row.y + ROW * z));
    ImGui::Dummy(ImVec2(0, 0));
}

void copy_log_button(std::span<const std::string> lines, LogPage& page) {
    const float z = kit::scale();
    const ImVec2 right_top = ImGui::GetCursorScreenPos();
    const std::string_view caption = i18n::tr("COPY LOG");
    // copy_button_width counts in points, so the pixel width is divided by the scale and the
    // result multiplied back. The button is 26 points high and starts (34 − 26) / 2 = 4 points
    // below the row's top.
    const float w = copy_button_width(kit::text_width(kit::font(kit::Face::cond, 19), 19 * z, caption) / z) * z;
    const ImVec2 min(right_top.x - w, right_top.y + (ROW - 26) / 2 * z);
    const ImVec2 max(right_top.x, min.y + 26 * z);
    if (kit::button(min, max, caption, 0, false, !lines.empty(), i18n::tr("The log is empty"))) {
        page.clipboard(copied_log_text(update::installed(), lines));
        page.copied_at = page.clock->now();
    }
    // Asked on every frame, not just after a click, because this call is also what clears
    // copied_at once the time is over.
    if (copied_remaining(page.copied_at, page.clock->now())) {
        const std::string_view copied = i18n::tr("Copied");
        ImFont* body = kit::font(kit::Face::body, 13);
        const float cw = kit::text_width(body, 13 * z, copied);
        kit::draw_text_centred_y(ImGui::GetWindowDrawList(), body, 13 * z,
                                 ImVec2(min.x - 14 * z - cw, right_top.y + ROW / 2 * z), kit::DIM_TEXT, copied);
    }
}

void log_body(std::span<const std::string> lines) {
    // Follows new lines only while the view is at the end, so reading older lines is not disturbed.
    const bool at_end = ImGui::GetScrollY() >= ImGui::GetScrollMaxY();
    log_lines(lines);
    // The value 1.0 aligns the position after the last line with the view's bottom. While the list
    // still fits, both scroll values are 0 and count as the end, so following begins by itself
    // once it overflows.
    if (at_end) ImGui::SetScrollHereY(1.0f);
}

void log_lines(std::span<const std::string> lines) {
    ImGui::PushFont(style::font(style::Face::Mono, 12));
    ImGui::PushStyleColor(ImGuiCol_Text, kit::TEXT);
    for (const auto& line : lines) {
        const std::string shown = style::drawable(line);
        // TextUnformatted takes the text literally, so a percent sign in a log line is not read as
        // a format.
        ImGui::TextUnformatted(shown.data(), shown.data() + shown.size());
    }
    ImGui::PopStyleColor();
    ImGui::PopFont();
}

}  // namespace kestrin::ui
