#pragma once
// Work the program finishes after its window has closed and before the process ends, such as
// writing the last edit a worker still holds. Features add a hook when they start; the program
// entry runs them once the frame loop has returned. Hooks bound their own waiting (threads that
// do not end in time are left to the process's exit).
#include <functional>

namespace kestrin::thread {

// Adds a hook; any thread.
void at_shutdown(std::function<void()> hook);
// Runs the hooks added so far, each once, in the order added, on the calling thread, and forgets
// them. A hook added while they run is run in the same call.
void run_shutdown();

}  // namespace kestrin::thread
