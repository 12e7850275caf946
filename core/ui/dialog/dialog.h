#pragma once
// Native dialogs. On Linux the message box is zenity, started without a shell; where there is no
// display or no zenity the message goes to standard error instead, so a headless run never
// blocks. Tests use RecordingDialogs.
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

// zenity --info when a display is set and zenity can be started, else "{title}: {text}" on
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
