#pragma once
// The log page: the in-application log with the switch that logs every simulator message and
// COPY LOG, which puts the whole log, headed by the program's name, version and platform, on the
// clipboard.
#include <optional>
#include <span>
#include <string>

#include "core/clock/clock.h"
#include "core/ui/page/page.h"
#include "core/ui/pages/log_view.h"

namespace kestrin::ui {

class LogPage final : public page::Page {
public:
    explicit LogPage(Clipboard clipboard = system_clipboard(), const clock::Clock& clock = clock::system());

    std::string id() const override { return "log"; }
    std::string label() const override;
    void ui(page::PageContext& context) override;

    // The last click on COPY LOG, kept while "Copied" shows.
    std::optional<clock::Instant> copied_at;
    Clipboard clipboard;
    const clock::Clock* clock;

    // The toolkit's clipboard, which the window layer hands to the system.
    static Clipboard system_clipboard();
};

// The header row: title, the debug switch and COPY LOG.
void log_header(page::PageContext& context, std::span<const std::string> lines, LogPage& page);
// COPY LOG and its "Copied" confirmation, laid out from the right end of the row.
void copy_log_button(std::span<const std::string> lines, LogPage& page);
// The scrolling list that keeps the newest line in view while it is at the end.
void log_body(std::span<const std::string> lines);
void log_lines(std::span<const std::string> lines);

}  // namespace kestrin::ui
