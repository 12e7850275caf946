// Taking over the data folder of a former name. Entries only ever change place by a rename, a
// target is set aside before a source takes its place, and the joined history replaces the data
// folder's one by a single rename after its bytes reached storage: a move cut short at any point
// goes on at the next start from what is on disk.
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "core/files/files.h"
#include "core/history/history.h"
#include "core/log/log.h"
#include "core/settings/settings.h"
#include "core/text/texts.h"

namespace kestrin::settings {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view MARKER = "migration.pending";
constexpr std::string_view LOCK_NAME = "instance.lock";
constexpr std::string_view HISTORY = "shots.jsonl";
constexpr std::string_view ASIDE = ".before-move";

using Step = std::expected<void, std::string>;

std::unexpected<std::string> os_fail() { return std::unexpected(files::os_error(errno)); }

bool is_dir(const fs::path& p) {
    struct stat st{};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Without following a symbolic link: a dangling link exists.
bool exists_here(const fs::path& p) {
    struct stat st{};
    return ::lstat(p.c_str(), &st) == 0;
}

Step rename_to(const fs::path& from, const fs::path& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) return os_fail();
    return {};
}

// "{name}.before-move", or the first of "{name}.before-move.2", ".3", … that is free, so an
// earlier set-aside is never replaced.
fs::path free_aside(const fs::path& dir, const std::string& name) {
    fs::path first = dir / (name + std::string(ASIDE));
    if (!exists_here(first)) return first;
    for (unsigned n = 2;; ++n) {
        fs::path p = dir / fmt::format("{}{}.{}", name, ASIDE, n);
        if (!exists_here(p)) return p;
    }
}

bool later_than(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

std::expected<std::vector<std::string>, std::string> list_names(const fs::path& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return os_fail();
    std::vector<std::string> names;
    for (;;) {
        errno = 0;
        dirent* e = ::readdir(d);
        if (!e) {
            int err = errno;
            ::closedir(d);
            if (err != 0) return std::unexpected(files::os_error(err));
            break;
        }
        std::string n = e->d_name;
        if (n == "." || n == "..") continue;
        names.push_back(std::move(n));
    }
    return names;
}

// The former folder's lines first, then the data folder's.
Step join_histories(const fs::path& former, const fs::path& dir) {
    // Both held whole, so within the history's limit; only regular files (nothing in their place
    // may block the start).
    auto old_bytes = files::read_regular_errno(former, history::MAX_WHOLE_BYTES);
    if (!old_bytes) return std::unexpected(files::read_error(old_bytes.error()));
    std::string joined = std::move(*old_bytes);
    if (!joined.empty() && joined.back() != '\n') joined.push_back('\n');
    const fs::path target = dir / HISTORY;
    auto new_bytes = files::read_regular_errno(target, history::MAX_WHOLE_BYTES);
    if (!new_bytes) return std::unexpected(files::read_error(new_bytes.error()));

    // Joined before, and cut short before the former file was removed.
    if (!joined.empty() && joined.size() <= new_bytes->size() && new_bytes->starts_with(joined)) {
        if (::unlink(former.c_str()) != 0) return os_fail();
        return {};
    }
    joined += *new_bytes;
    if (auto r = files::replace(target, joined); !r) return r;
    if (::unlink(former.c_str()) != 0) return os_fail();
    return {};
}

struct Moved {
    size_t count = 0;
};

std::expected<Moved, std::string> move_from(const fs::path& former, const fs::path& dir, bool resumed,
                                            const timespec& reference) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return std::unexpected(ec.message());
    if (!resumed) {
        if (auto made = files::replace(dir / MARKER, ""); !made) return std::unexpected(made.error());
    }

    auto listed = list_names(former);
    if (!listed) return std::unexpected(listed.error());
    std::vector<std::string> names;
    for (auto& n : *listed)
        if (n != MARKER && n != LOCK_NAME) names.push_back(std::move(n));
    // The history last, so settings and the rest are in place before the shots arrive.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        bool ha = a == HISTORY, hb = b == HISTORY;
        if (ha != hb) return hb;
        return a < b;
    });

    for (const auto& n : names) {
        const fs::path source = former / n;
        const fs::path target = dir / n;
        if (!exists_here(target)) {
            if (auto r = rename_to(source, target); !r) return std::unexpected(r.error());
            continue;
        }
        if (!resumed) {
            if (auto r = rename_to(target, free_aside(dir, n)); !r) return std::unexpected(r.error());
            if (auto r = rename_to(source, target); !r) return std::unexpected(r.error());
            continue;
        }
        if (n == HISTORY) {
            if (auto r = join_histories(source, dir); !r) return std::unexpected(r.error());
            continue;
        }
        // Resumed: a target written after the move began is the user's newer one and stays.
        struct stat st{};
        bool newer = ::lstat(target.c_str(), &st) == 0 && later_than(st.st_mtim, reference);
        if (newer) {
            if (auto r = rename_to(source, free_aside(dir, n)); !r) return std::unexpected(r.error());
        } else {
            if (auto r = rename_to(target, free_aside(dir, n)); !r) return std::unexpected(r.error());
            if (auto r = rename_to(source, target); !r) return std::unexpected(r.error());
        }
    }
    return Moved{names.size()};
}

}  // namespace

void move_entries(const fs::path& home) {
    const fs::path support = support_dir(home);
    const fs::path dir = data_dir_in(home);
    const fs::path marker = dir / MARKER;

    std::optional<std::string_view> chosen;
    for (std::string_view n : FORMER_NAMES) {
        if (is_dir(support / n)) {
            chosen = n;
            break;
        }
    }
    if (!chosen) {
        ::unlink(marker.c_str());
        return;
    }

    bool resumed = false;
    timespec reference{};
    struct stat st{};
    if (::lstat(marker.c_str(), &st) == 0) {
        resumed = true;
        if (::stat(marker.c_str(), &st) == 0) reference = st.st_mtim;
    } else if (exists_here(dir / HISTORY)) {
        log::info(fmt::format("Data folder: \"{}\" has a shot history, \"{}\" left as it is", text::APP_NAME,
                              *chosen));
        return;
    }

    for (std::string_view n : FORMER_NAMES) {
        if (n != *chosen && is_dir(support / n))
            log::info(fmt::format("Data folder: \"{}\" is left as it is, \"{}\" is the newer one", n, *chosen));
    }

    const fs::path former = support / *chosen;
    auto moved = move_from(former, dir, resumed, reference);
    if (!moved) {
        log::info(fmt::format("Data folder: moving \"{}\" to \"{}\" stopped ({}), it goes on at the next start",
                              *chosen, text::APP_NAME, moved.error()));
        return;
    }

    ::unlink((former / LOCK_NAME).c_str());  // still held open by the claim; the name can go
    bool former_left = ::rmdir(former.c_str()) != 0;
    ::unlink(marker.c_str());
    log::info(fmt::format("Data folder: moved {} entries from \"{}\" to \"{}\"{}{}", moved->count, *chosen,
                          text::APP_NAME, resumed ? " (a move cut short, finished)" : "",
                          former_left ? ", the old folder is not empty" : ""));
}

}  // namespace kestrin::settings
