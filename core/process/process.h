#pragma once
// Running command-line tools without a shell: the program and each argument are separate argv
// entries, so no argument can change what is run. Standard input reads /dev/null and standard
// error is discarded.
#include <expected>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>

namespace kestrin::process {

// How a program ended.
struct Exit {
    int code = 0;    // the exit status, when it exited
    int signal = 0;  // the signal that ended it, else 0
    bool success() const { return signal == 0 && code == 0; }
    // "exit status: 1" or "signal: 9".
    std::string text() const;
};

struct Output {
    Exit exit;
    std::string out;  // standard output, when captured
};

// Runs `program` (looked up in PATH when it holds no "/") with `args` and waits for it.
// Standard output is captured when `capture` is set, else discarded. Fails with the system's
// error text when the program cannot be started. A stop requested on `stop` while it runs ends
// the program (SIGKILL) and fails with "stopped": a thread waiting on a dialog returns when its
// group stops.
std::expected<Output, std::string> run(const std::string& program, std::span<const std::string> args,
                                       bool capture, std::stop_token stop = {});

// Starts `program` (a path) with `args` in a session of its own and returns once it runs,
// without waiting for it to end; the thread "reap" (in the calling thread's group) collects it
// when it does. Fails with the
// system's error text when it cannot be started.
std::expected<void, std::string> start_detached(const std::string& program, std::span<const std::string> args);

}  // namespace kestrin::process
