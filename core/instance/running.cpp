#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <fcntl.h>
#include <string>

#include "core/instance/instance.h"

extern char** environ;

namespace kestrin::instance {

bool former_app_running(std::string_view name) {
    // The pattern is one argument of its own: no shell sees the name.
    std::string pattern = std::string(name) + ".app/Contents/MacOS/";
    char arg0[] = "pgrep";
    char arg1[] = "-f";
    char* argv[] = {arg0, arg1, pattern.data(), nullptr};

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return false;
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, "pgrep", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;

    int status = 0;
    for (;;) {
        if (::waitpid(pid, &status, 0) == pid) break;
        if (errno != EINTR) return false;
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace kestrin::instance
