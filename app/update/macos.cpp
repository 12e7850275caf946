// The running macOS version, and the source that ties fetching and reading together.
#include <unistd.h>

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
    std::string out;
    icu::UnicodeString::fromUTF8(icu::StringPiece(ran->out.data(), static_cast<int32_t>(ran->out.size())))
        .trim()
        .toUTF8String(out);
    return out;
}

kestrin::update::CheckResult LatestJsonSource::latest() const {
    auto body = fetch(url, timeout, HTTPS_ONLY);
    if (!body) return std::unexpected(body.error());
    return newer_release(*body, VERSION, macos_version());
}

}  // namespace kestrin::app::update
