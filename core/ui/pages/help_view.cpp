// The help page's texts.
#include <string_view>

#include "core/i18n/i18n.h"
#include "core/text/texts.h"
#include "core/ui/pages/help_view.h"

#ifndef KESTRIN_ISSUES_URL
#error "KESTRIN_ISSUES_URL is set by the build"
#endif

namespace kestrin::ui::help {

namespace {

// The advice that depends on the desktop: macOS's settings and folders there; on Linux, BlueZ,
// bluetoothctl, the desktop's Bluetooth settings, and the folders the launcher search and the
// simulator's files are looked for in.
#if defined(__APPLE__)
constexpr std::string_view BLUETOOTH_ACCESS = "Allow {app} in System Settings → Privacy & Security → Bluetooth.";
constexpr std::string_view NO_HANDSHAKE =
    "“No handshake”: a macOS pairing dialog may be hidden; otherwise switch the R10 off and on.";
constexpr std::string_view FIND_LAUNCHER =
    "To start GSPro from the app, set its launcher in the settings: Find searches ~/Applications/CrossOver/…, "
    "Choose … picks it by hand.";
constexpr std::string_view NOT_LISTED =
    "macOS doesn't list the R10 in its Bluetooth settings – that's normal; the app connects on its own and "
    "reconnects when it is lost.";
constexpr std::string_view BLUETOOTH_PART =
    "GSPro runs in CrossOver and needs a licence for the R10. {app} does the Bluetooth part on the Mac and hands "
    "the shots to GSPro over the GSPro address (default 127.0.0.1:921).";
#else
// Both branches define the same five names because sections() uses them without a platform check;
// a text added on one side needs its counterpart on the other, or that build fails.
constexpr std::string_view BLUETOOTH_ACCESS =
    "{app} finds the R10 through BlueZ: bluetoothd must be running and a Bluetooth adapter switched on (bluetoothctl "
    "power on).";
constexpr std::string_view NO_HANDSHAKE =
    "“No handshake”: a pairing request of your desktop's Bluetooth settings may be waiting; otherwise switch the R10 "
    "off and on.";
constexpr std::string_view FIND_LAUNCHER =
    "To start GSPro from the app, set its launcher in the settings: Find searches ~/Applications/CrossOver and "
    "/Applications/CrossOver, Choose … picks it by hand. GSPro's results are read from the CrossOver bottles in "
    "~/.cxoffice, from the Wine prefix named by WINEPREFIX and from ~/.wine.";
// The program connects without pairing (BlueZ's Connect, no Pair): the desktop's Bluetooth
// settings need not know the R10, while BlueZ lists it as long as it is seen or connected.
constexpr std::string_view NOT_LISTED =
    "The R10 needs no pairing in your desktop's Bluetooth settings – the app connects through BlueZ on its own and "
    "reconnects when it is lost; while it searches or is connected, bluetoothctl devices lists the R10.";
// The placeholder stays in the constant: this English wording, {app} included, is what
// paragraph_text hands to i18n::tr.
constexpr std::string_view BLUETOOTH_PART =
    "GSPro runs in CrossOver and needs a licence for the R10. {app} does the Bluetooth part on this computer "
    "through BlueZ and hands the shots to GSPro over the GSPro address (default 127.0.0.1:921).";
#endif

}  // namespace

// The list is built on the first call and kept for the program's run, so the returned span and the
// views of string literals in it stay valid for callers. Order matters: the page walks the list
// once per column and keeps its sequence. The two flags closing each entry are right, then link;
// "true, true" on the last one puts it in the right column with the link under its paragraphs.
std::span<const Section> sections() {
    static const std::vector<Section> all = {
        {"R10 NOT FOUND OR LOST",
         {"Is the R10 on? Turn off Bluetooth on your iPhone (or quit the Garmin Golf app) – otherwise the phone grabs "
          "the R10.",
          BLUETOOTH_ACCESS,
          "“Device error”: usually the R10 is not level. Put it on a flat surface.",
          NO_HANDSHAKE,
          NOT_LISTED},
         false, false},
        {"GSPRO NOT CONNECTED",
         {"GSPro must be running with its connect window (OpenConnect) open.",
          "Only one OpenConnect client can be connected – quit other connectors (e.g. other bridge apps).",
          "The address is in the settings (default 127.0.0.1:921) and applies after a restart.",
          "Shot sent but no ball flight: GSPro must be the active window with a ball teed up."},
         false, false},
        {"CROSSOVER SETUP",
         {BLUETOOTH_PART, FIND_LAUNCHER},
         true, false},
        {"OVERLAY NOT VISIBLE",
         {"On the Overlay page, give the overlay a place – OFF hides it.",
          "Tile overlays step aside while GSPro shows its menus and come back on the range or a course; the status "
          "overlay stays.",
          "Moved by hand and lost? Choosing one of the nine places brings it back."},
         true, false},
        {"ASKING FOR HELP",
         {"Copy the log (COPY LOG on the Log page) and open an issue on GitHub; paste the log into it.",
          "The copied log shows ~ for your home folder, <email> for email addresses and <device> for other Bluetooth "
          "devices nearby. Nothing else is masked – look the log over before you post it."},
         true, true},
    };
    return all;
}

// Translation comes first because i18n::tr is given the English text with its placeholder intact;
// filling the name in earlier would hand it a different text. A paragraph without {app} passes
// through fill unchanged.
std::string paragraph_text(std::string_view english) { return i18n::fill(i18n::tr(english), "{app}", text::APP_NAME); }

// There is no fallback address: a build without the setting stops at the #error above. The help
// page uses this one value both for opening the link and for its hover text.
std::string_view issues_url() { return KESTRIN_ISSUES_URL; }

// Judges the address by its form alone and looks nothing up. The scheme is compared exactly, so
// plain http and an upper-case scheme are both refused.
bool is_web_link(std::string_view url) {
    constexpr std::string_view scheme = "https://";
    if (!url.starts_with(scheme)) return false;
    const std::string_view rest = url.substr(scheme.size());
    // A host has to begin right after the scheme. An empty rest, a slash (a path with no host) and
    // a colon (a port with no host) are refused.
    if (rest.empty() || rest.front() == '/' || rest.front() == ':') return false;
    // The loop variable is unsigned so that bytes from 0x80 up, as in UTF-8 text, compare as large
    // values and pass; as a signed char they would be negative and fall under the 0x20 limit.
    // Space (0x20), tab (0x09), line feed (0x0A) and DEL (0x7F) are refused anywhere in the
    // address.
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7F) return false;
    return true;
}

}  // namespace kestrin::ui::help
