#include <string>

#include "core/instance/instance.h"
#include "core/process/process.h"

namespace kestrin::instance {

bool former_app_running(std::string_view name) {
    // The pattern is one argument of its own: no shell sees the name.
    const std::string args[] = {"-f", std::string(name) + ".app/Contents/MacOS/"};
    auto ran = process::run("pgrep", args, false);
    return ran && ran->exit.success();
}

}  // namespace kestrin::instance
