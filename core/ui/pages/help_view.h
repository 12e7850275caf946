#pragma once
// What the help page shows: five sections of troubleshooting advice in two columns, each
// paragraph translated and with "{app}" replaced by the application's name, and the link to the
// issue tracker, whose address is a build setting.
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin::ui::help {

struct Section {
    std::string_view heading;                  // English; translated when shown
    std::vector<std::string_view> paragraphs;  // English; translated when shown
    bool right = false;                        // in the right column
    bool link = false;                         // ends with the issue tracker link
};

// The five sections in order: two in the left column, three in the right.
std::span<const Section> sections();

// A paragraph as shown: translated, then every "{app}" replaced by "Kestrin Connect".
std::string paragraph_text(std::string_view english);

// The issue tracker's address, as the build set it.
std::string_view issues_url();

// Whether an address may be handed to the browser: "https://" followed by a host, and nothing
// that could be read as a separate argument or a control (spaces, control characters).
bool is_web_link(std::string_view url);

}  // namespace kestrin::ui::help
