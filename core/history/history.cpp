#include "core/history/history.h"

#include "core/files/files.h"
#include "core/history/read.h"
#include "core/settings/settings.h"
#include "core/text/texts.h"

#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrin::history {

namespace {

// The history lock: held around every read-modify-write of the file so that an append never
// interleaves with a rewrite and no rewrite drops an appended line. It is the innermost lock.
std::mutex& history_lock() {
    static std::mutex m;
    return m;
}

std::unexpected<std::string> home_not_set() { return std::unexpected(std::string(text::HOME_NOT_SET)); }

std::expected<void, std::string> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(files::os_error(errno));
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return {};
}

// Appends under the lock; `line` ends in a line feed.
std::expected<void, std::string> append_line(const std::filesystem::path& path, std::string line) {
    std::lock_guard guard(history_lock());
    int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected(files::os_error(errno));
    auto fail = [fd](int err) {
        ::close(fd);
        return std::unexpected(files::os_error(err));
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0) return fail(errno);
    if (st.st_size > 0) {
        char last = 0;
        ssize_t n;
        do n = ::pread(fd, &last, 1, st.st_size - 1);
        while (n < 0 && errno == EINTR);
        if (n < 0) return fail(errno);
        // A writer stopped mid-line: keep its remains on a line of their own.
        if (n == 1 && last != '\n') line.insert(line.begin(), '\n');
    }
    if (auto w = write_all(fd, line); !w) {
        ::close(fd);
        return w;
    }
    if (::close(fd) != 0) return std::unexpected(files::os_error(errno));
    return {};
}

}  // namespace

std::optional<std::filesystem::path> file_path() {
    auto dir = settings::Settings::data_dir();
    if (!dir) return std::nullopt;
    return *dir / FILE_NAME;
}

std::expected<void, std::string> append(const ShotRecord& record) {
    if (!PERSIST.load()) return {};
    auto path = file_path();
    if (!path) return home_not_set();
    std::error_code ec;
    std::filesystem::create_directories(path->parent_path(), ec);
    if (ec) return std::unexpected(ec.message());
    std::string line = to_json(record);
    line.push_back('\n');
    return append_line(*path, std::move(line));
}

std::expected<RewriteOutcome, std::string> rewrite_shot(std::string_view time, uint32_t shot_number,
                                                        const std::function<void(ShotRecord&)>& edit) {
    if (!PERSIST.load()) return RewriteOutcome{};
    auto path = file_path();
    if (!path) return home_not_set();

    std::lock_guard guard(history_lock());
    auto bytes = files::read_all(*path);
    if (!bytes) return std::unexpected(std::move(bytes.error()));

    RewriteOutcome outcome;
    std::string content;
    content.reserve(bytes->size() + 64);
    detail::for_each_line(*bytes, [&](std::string_view line) {
        // Damage before a record is skipped to read it and kept when it is written back.
        const size_t damage = detail::damaged_start(line);
        ShotRecord stored;
        if (detail::read_record(line.substr(damage), stored) && stored.same_shot(time, shot_number)) {
            ShotRecord copy = stored;
            edit(copy);
            if (!(copy == stored)) outcome.changed = true;
            content += line.substr(0, damage);
            content += to_json(copy);
            outcome.record = std::move(copy);
        } else {
            content += line;
        }
        content.push_back('\n');
    });
    if (!outcome.record || !outcome.changed) return outcome;

    auto tmp = path->parent_path() / TMP_FILE_NAME;
    if (auto r = files::replace(*path, tmp, content); !r) return std::unexpected(std::move(r.error()));
    return outcome;
}

std::expected<void, std::string> set_gspro(std::string_view time, uint32_t shot_number, const GsproResult& result) {
    auto r = rewrite_shot(time, shot_number, [&](ShotRecord& record) { record.gspro = result; });
    if (!r) return std::unexpected(std::move(r.error()));
    return {};
}

}  // namespace kestrin::history
