#pragma once
// What the pages ask of the desktop: open a web address in the browser (the help page's link),
// let the user pick the simulator's launcher (the settings page's "Choose …") and a file to save
// (the shots page's CSV export). On Linux these are command-line tools started without a shell
// (xdg-open, zenity); tests use the recording doubles below.
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/process/process.h"

namespace kestrin::ui::platform {

// ---- Web links ----

class LinkOpener {
public:
    virtual ~LinkOpener() = default;
    // Hands an https address to the browser and returns at once.
    virtual std::expected<void, std::string> open(const std::string& url) = 0;
};

// xdg-open, started detached: the page never waits for the browser.
class XdgOpener final : public LinkOpener {
public:
    std::expected<void, std::string> open(const std::string& url) override;
};

class RecordingOpener final : public LinkOpener {
public:
    std::vector<std::string> opened;
    std::expected<void, std::string> open(const std::string& url) override {
        opened.push_back(url);
        return {};
    }
};

// Opens `url` when it is an https address (anything else is refused without starting anything)
// and logs "Could not open {url}: {error}" on failure.
void open_link(LinkOpener& opener, std::string_view url);

// ---- Choosing the launcher ----

// The open dialog: a path, none when cancelled, or why no dialog could be shown.
using Chosen = std::expected<std::optional<std::filesystem::path>, std::string>;

class LauncherChooser {
public:
    virtual ~LauncherChooser() = default;
    // Shows a dialog titled `title` offering `filter_name` (application folders, "*.{extension}")
    // and blocks until it closes.
    virtual Chosen choose(std::string_view title, std::string_view filter_name, std::string_view extension) = 0;
};

// zenity's folder selection. Without a display nothing is started ("no display"), so a
// headless run never waits on a dialog.
class ZenityChooser final : public LauncherChooser {
public:
    Chosen choose(std::string_view title, std::string_view filter_name, std::string_view extension) override;
};

class RecordingChooser final : public LauncherChooser {
public:
    Chosen answer = std::optional<std::filesystem::path>();
    std::vector<std::string> titles;
    Chosen choose(std::string_view title, std::string_view, std::string_view) override {
        titles.emplace_back(title);
        return answer;
    }
};

// zenity's command line for the chooser.
std::vector<std::string> zenity_args(std::string_view title, std::string_view filter_name, std::string_view extension);
// How zenity's run reads: exit 0 with an absolute path on its first output line is the choice;
// exit 1 (Cancel, closed) is a cancel; anything else, or a run that could not start, is an
// error ("zenity: {how it ended}", "zenity: {system error}").
Chosen zenity_result(const std::expected<process::Output, std::string>& run);

// ---- Choosing a file to save ----

class SaveChooser {
public:
    virtual ~SaveChooser() = default;
    // Shows a save dialog titled `title` proposing the file name `proposed` (no start folder, no
    // file-type filter); asks before replacing an existing file; blocks until it closes.
    virtual Chosen choose(std::string_view title, std::string_view proposed) = 0;
};

// zenity's file selection in save mode; like ZenityChooser it starts nothing without a display.
class ZenitySaver final : public SaveChooser {
public:
    Chosen choose(std::string_view title, std::string_view proposed) override;
};

class RecordingSaver final : public SaveChooser {
public:
    Chosen answer = std::optional<std::filesystem::path>();
    std::vector<std::pair<std::string, std::string>> asked;  // (title, proposed name)
    Chosen choose(std::string_view title, std::string_view proposed) override {
        asked.emplace_back(title, proposed);
        return answer;
    }
};

// zenity's command line for the save dialog.
std::vector<std::string> zenity_save_args(std::string_view title, std::string_view proposed);

// ---- A file dialog while the frames go on ----

// A file dialog waits for the user. Asked inside a frame it would stop every window and overlay
// from drawing until it closes, so a page asks it here: on a thread of its own (of the calling
// thread's group, whose stop ends the dialog's program), the answer kept for a later frame, which
// the closing dialog wakes. The program shows one file dialog at a time.
class PendingDialog {
public:
    // Runs `ask` (it shows the dialog and returns the answer) unless a file dialog of the program
    // is open: then nothing starts and the answer is false. Without a thread for it, the answer
    // is the system's reason, at once.
    bool ask(std::move_only_function<Chosen()> ask);
    // This one's dialog is open.
    bool open() const;
    // The answer, once, after the dialog closed; none while it is open or when nothing was asked.
    std::optional<Chosen> take();

private:
    struct Slot;
    std::shared_ptr<Slot> slot_;
};

// Whether a file dialog of the program is open.
bool dialog_open();

}  // namespace kestrin::ui::platform
