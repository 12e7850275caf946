#pragma once
// One running instance per data folder. The claim takes an exclusive advisory lock on
// "instance.lock" in the data folder, refuses while an application of a former name still runs
// or holds its own folder, and takes over the former folder (settings::move_entries) while it
// holds that folder's lock. Every problem is logged; the application then runs without a lock.
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace kestrin::instance {

// An open file descriptor that holds a flock; closing it releases the lock.
class LockFile {
public:
    explicit LockFile(int fd) : fd_(fd) {}
    LockFile(LockFile&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    LockFile& operator=(LockFile&& other) noexcept;
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;
    ~LockFile();
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

// This process may use the data folder; `lock` is empty when no lock could be taken.
struct Free {
    std::optional<LockFile> lock;
};
// Someone else uses the data folder: a former application (its name), or another
// instance of this one (no name).
struct Held {
    std::optional<std::string> former;
    bool operator==(const Held&) const = default;
};
using Outcome = std::variant<Free, Held>;

// Whether the application of a former name is running.
using RunningCheck = std::function<bool(std::string_view name)>;

// The whole claim for a home folder: running former applications first, then the former
// folders' locks, then the data folder's own lock, then the take-over of a former folder.
// A held outcome releases every lock the claim took and moves nothing.
Outcome claim(const std::filesystem::path& home, const RunningCheck& running);

// Runs `pgrep -f "{name}.app/Contents/MacOS/"` (no shell) and answers yes when it exits 0.
// No when pgrep cannot be started or ends any other way.
bool former_app_running(std::string_view name);

// The set-once cell of a process: unset, or set to the data folder's lock (or to nothing).
struct LockCell {
    std::mutex mutex;
    bool set = false;
    std::optional<LockFile> lock;
};
// The process-wide cell that Settings::claim_data_dir fills; never cleared.
extern LockCell LOCK;

// Settings::claim_data_dir over an explicit cell, home value and running check:
// returns a holder when another one uses the data folder, nothing when this process may use it
// (the cell then keeps the lock). A set cell returns nothing at once without touching any file.
std::optional<Held> claim_data_dir(LockCell& cell, const char* home, const RunningCheck& running);

}  // namespace kestrin::instance
