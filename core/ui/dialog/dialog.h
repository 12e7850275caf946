#pragma once
// Native dialogs. On Linux the message box is zenity, started without a shell; where it refuses
// its arguments or cannot be started, xmessage takes over; where there is no display or neither
// shows the message, it goes to standard error instead, so a headless run never blocks. Tests use
// RecordingDialogs.
#include <string>
#include <string_view>
#include <vector>

namespace kestrin::ui::dialog {

class Dialogs {
public:
    virtual ~Dialogs() = default;
    // An information message with a single OK button; blocks until it is closed.
    virtual void info(std::string_view title, std::string_view text) = 0;
};

// One way of showing the message: a program and its arguments.
struct Command {
    std::string program;
    std::vector<std::string> args;
    bool operator==(const Command&) const = default;
};

// The ways to show an information message, in the order they are tried:
// 1. zenity --info --no-markup with the title and text;
// 2. zenity --info with the text escaped as markup, for a zenity that refuses --no-markup;
// 3. xmessage with a single OK button.
// zenity reads its arguments in the character set of its locale: with a locale that is not
// UTF-8 (unset, "C", or one this system does not have) a text beyond ASCII makes it refuse
// them, so it then runs under "env LC_ALL=C.UTF-8".
std::vector<Command> info_commands(std::string_view title, std::string_view text, bool utf8_locale);
// Whether the locale the environment names is available and uses UTF-8.
bool utf8_locale();
// The text with the characters markup gives a meaning to (& < > " ') written as entities.
std::string escape_markup(std::string_view text);

// Tries info_commands when a display is set; a command that exits with 0 or 1 (OK, or the
// window closed) showed the message. Otherwise, and without a display, "{title}: {text}" goes to
// standard error.
class LinuxDialogs final : public Dialogs {
public:
    void info(std::string_view title, std::string_view text) override;
};

// Remembers each message instead of showing it.
class RecordingDialogs final : public Dialogs {
public:
    struct Message {
        std::string title;
        std::string text;
        bool operator==(const Message&) const = default;
    };
    std::vector<Message> shown;
    void info(std::string_view title, std::string_view text) override { shown.push_back({std::string(title), std::string(text)}); }
};

}  // namespace kestrin::ui::dialog
