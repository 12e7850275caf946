// The running macOS version, and the source that ties fetching and reading together.
#include <unistd.h>

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "app/update/update.h"
#include "core/process/process.h"

namespace kestrin::app::update {

std::string macos_version(const std::string& tool) {
    // Absent on Linux: the version is not known and the release's minimum goes unchecked.
    if (access(tool.c_str(), X_OK) != 0) return {};
    const std::string args[] = {"-productVersion"};
    auto ran = process::run(tool, args, true);
    if (!ran || !ran->exit.success()) return {};
    // Trimmed by Unicode's white space; ICU's own trim() would keep no-break spaces.
    const icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(ran->out.data(), static_cast<int32_t>(ran->out.size())));
    int32_t start = 0;
    int32_t end = text.length();
    while (start < end && u_isUWhiteSpace(text.char32At(start))) start = text.moveIndex32(start, 1);
    while (end > start) {
        const int32_t prev = text.moveIndex32(end, -1);
        if (!u_isUWhiteSpace(text.char32At(prev))) break;
        end = prev;
    }
    std::string out;
    text.tempSubStringBetween(start, end).toUTF8String(out);
    return out;
}

kestrin::update::CheckResult LatestJsonSource::latest() const {
    auto body = fetch(url, timeout, HTTPS_ONLY);
    if (!body) return std::unexpected(body.error());
    return newer_release(*body, VERSION, macos_version());
}

}  // namespace kestrin::app::update
