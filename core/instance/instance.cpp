#include "core/instance/instance.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <system_error>
#include <vector>

#include "core/files/files.h"
#include "core/log/log.h"
#include "core/settings/settings.h"
#include "core/text/texts.h"

namespace kestrin::instance {

LockCell LOCK;

LockFile& LockFile::operator=(LockFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

LockFile::~LockFile() {
    if (fd_ >= 0) ::close(fd_);
}

namespace {

constexpr const char* LOCK_NAME = "instance.lock";

enum class Locked { Taken, WouldBlock, Failed };

// Exclusive whole-file lock without waiting; errno tells a failure apart.
Locked try_lock(int fd, int& err) {
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return Locked::Taken;
        if (errno == EINTR) continue;
        err = errno;
        return err == EWOULDBLOCK ? Locked::WouldBlock : Locked::Failed;
    }
}

// Opens (creating it when missing, never truncating) the data folder's lock file; -1 with errno
// set on failure. A link in its place is never followed: the lock belongs to the folder, and a
// link would leave every copy of the program without one. It is replaced by a real lock file,
// under a lock on the folder itself, so two copies starting at once never remove a lock file the
// other has just made.
int open_own_lock(const std::filesystem::path& dir) {
    const auto path = dir / LOCK_NAME;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != ELOOP) return fd;
    const int folder = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return -1;
    while (::flock(folder, LOCK_EX) != 0 && errno == EINTR) {
    }
    struct stat st {};
    if (::fstatat(folder, LOCK_NAME, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
        ::unlinkat(folder, LOCK_NAME, 0);
        log::info(fmt::format("Data folder: {} was a link, replaced by a lock file", LOCK_NAME));
    }
    fd = ::openat(folder, LOCK_NAME, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    const int err = errno;
    ::close(folder);  // releases the folder's lock
    errno = err;
    return fd;
}

bool is_dir(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_directory(p, ec);  // follows a symbolic link
}

}  // namespace

Outcome claim(const std::filesystem::path& home, const RunningCheck& running) {
    const auto support = settings::support_dir(home);

    // A former application that still runs keeps its folder; it is asked before any lock.
    for (std::string_view name : settings::FORMER_NAMES) {
        if (!is_dir(support / name)) continue;
        if (running(name)) {
            log::info(fmt::format("Data folder: {} is still running; nothing moves", name));
            return Held{std::string(name)};
        }
    }

    // The former folders' locks, held until the take-over is over. Read only: never created.
    // Like the data folder's own lock, a lock file that is a symbolic link is not followed: the
    // lock belongs to the folder, not to whatever file the link names.
    std::vector<LockFile> former_locks;
    for (std::string_view name : settings::FORMER_NAMES) {
        const auto path = support / name / LOCK_NAME;
        int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        LockFile file(fd);
        int err = 0;
        switch (try_lock(fd, err)) {
            case Locked::Taken:
                former_locks.push_back(std::move(file));
                break;
            case Locked::WouldBlock:
                log::info(fmt::format("Data folder: \"{}\" is in use, {} is still running; nothing moves", name,
                                      name));
                return Held{std::string(name)};
            case Locked::Failed:
                log::info(fmt::format("Data folder: instance lock of \"{}\" not supported ({}), not checked", name,
                                      files::os_error(err)));
                break;
        }
    }

    // The data folder's own lock.
    std::optional<LockFile> own;
    const auto dir = support / text::APP_NAME;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        log::info(fmt::format("Data folder: no instance lock in \"{}\" ({}), running without it", text::APP_NAME,
                              ec.message()));
    } else {
        int fd = open_own_lock(dir);
        if (fd < 0) {
            log::info(fmt::format("Data folder: no instance lock in \"{}\" ({}), running without it", text::APP_NAME,
                                  files::os_error(errno)));
        } else {
            LockFile file(fd);
            int err = 0;
            switch (try_lock(fd, err)) {
                case Locked::Taken:
                    own = std::move(file);
                    break;
                case Locked::WouldBlock:
                    return Held{};  // another instance of this application
                case Locked::Failed:
                    log::info(fmt::format("Data folder: instance lock not supported ({}), running without it",
                                          files::os_error(err)));
                    break;
            }
        }
    }

    settings::move_entries(home);
    former_locks.clear();
    return Free{std::move(own)};
}

std::optional<Held> claim_data_dir(LockCell& cell, const char* home, const RunningCheck& running) {
    {
        std::lock_guard guard(cell.mutex);
        if (cell.set) return std::nullopt;
        if (!home) {
            log::info("Data folder: no HOME, running without the instance lock");
            cell.set = true;
            return std::nullopt;
        }
    }
    // The claim runs outside the cell's lock: it may take a while and logs.
    Outcome outcome = claim(std::filesystem::path(home), running);
    if (auto* held = std::get_if<Held>(&outcome)) return *held;
    auto& free = std::get<Free>(outcome);
    std::lock_guard guard(cell.mutex);
    if (!cell.set) {
        cell.set = true;
        cell.lock = std::move(free.lock);
    }
    // Set meanwhile by another thread: our lock file closes with `outcome`.
    return std::nullopt;
}

}  // namespace kestrin::instance

namespace kestrin::settings {

std::optional<instance::Held> Settings::claim_data_dir() {
    return instance::claim_data_dir(instance::LOCK, std::getenv("HOME"), instance::former_app_running);
}

}  // namespace kestrin::settings
