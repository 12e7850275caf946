/*
 * Shows a message by running outside programs in turn until one reports that it was shown.
 * LinuxDialogs::info passes the answer of utf8_locale to info_commands, which builds the whole
 * list of command lines before the first is started. Nothing is kept between calls, so display and
 * locale are looked up anew for each message.
 */
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fmt/format.h>
#include <langinfo.h>
#include <locale.h>

#include "core/process/process.h"
#include "core/ui/dialog/dialog.h"

namespace kestrin::ui::dialog {

std::string escape_markup(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // One pass over the input, so the & of an entity just written is not escaped again: "a&b"
    // gives "a&amp;b".
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
    return out;
}

bool utf8_locale() {
    // The empty name takes the locale from the environment; the result is a separate object, so
    // the process's own locale stays as it is.
    locale_t l = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0));
    if (l == static_cast<locale_t>(0)) return false;
    const char* codeset = nl_langinfo_l(CODESET, l);
    const bool utf8 = codeset && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    // The codeset string belongs to the locale object, so it is compared before this.
    freelocale(l);
    return utf8;
}

std::vector<Command> info_commands(std::string_view title, std::string_view text, bool utf8) {
    auto zenity = [&](std::vector<std::string> args) {
        if (utf8) return Command{"zenity", std::move(args)};
        // env takes assignments only ahead of the program name, so both go before zenity's own
        // arguments.
        args.insert(args.begin(), {"LC_ALL=C.UTF-8", "zenity"});
        return Command{"env", std::move(args)};
    };
    return {
        zenity({"--info", "--no-markup", fmt::format("--title={}", title), fmt::format("--text={}", text)}),
        zenity({"--info", fmt::format("--title={}", title), fmt::format("--text={}", escape_markup(text))}),
        Command{"xmessage", {"-center", "-title", std::string(title), "-buttons", "OK:0", "-default", "OK", std::string(text)}},
    };
}

void LinuxDialogs::info(std::string_view title, std::string_view text) {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as no display.
    const bool display = (x11 && *x11) || (wayland && *wayland);
    if (display) {
        for (const Command& c : info_commands(title, text, utf8_locale())) {
            auto ran = process::run(c.program, c.args, false);
            // 0: OK; 1: the window was closed. A refusal of the arguments is 255, a missing
            // display or program something else: the next way is tried.
            if (ran && ran->exit.signal == 0 && (ran->exit.code == 0 || ran->exit.code == 1)) return;
        }
    }
    std::fputs(fmt::format("{}: {}\n", title, text).c_str(), stderr);
}

}  // namespace kestrin::ui::dialog
