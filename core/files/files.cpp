#include "core/files/files.h"

#include <dirent.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrin::files {
namespace {

std::expected<void, int> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(errno);
        }
        if (n == 0) return std::unexpected(EIO);
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return {};
}

template <class T>
std::expected<T, std::string> described(std::expected<T, int> r) {
    if (!r) return std::unexpected(os_error(r.error()));
    if constexpr (std::is_void_v<T>) return {};
    else return std::move(*r);
}

}  // namespace

std::string os_error(int err) { return std::strerror(err); }

namespace {

// Reads an open file to its end (at most `max_bytes`, EFBIG past that) and closes it.
std::expected<std::string, int> read_to_end(int fd, const struct stat* st, size_t max_bytes) {
    // Read straight into a string of the file's size: growing it chunk by chunk copies a large
    // file several times over. The loop still follows the file if it grows meanwhile.
    size_t want = st && st->st_size > 0 ? static_cast<size_t>(st->st_size) : 0;
    if (want > max_bytes) {
        ::close(fd);
        return std::unexpected(EFBIG);
    }
    std::string out;
    out.resize(want + 1);
    size_t done = 0;
    for (;;) {
        if (done == out.size()) out.resize(out.size() * 2 + 65536);
        ssize_t n = ::read(fd, out.data() + done, out.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            ::close(fd);
            return std::unexpected(e);
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
        if (done > max_bytes) {
            ::close(fd);
            return std::unexpected(EFBIG);
        }
    }
    ::close(fd);
    out.resize(done);
    return out;
}

}  // namespace

std::expected<std::string, int> read_all_errno(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(errno);
    struct stat st {};
    return read_to_end(fd, ::fstat(fd, &st) == 0 ? &st : nullptr, SIZE_MAX);
}

std::expected<std::string, int> read_regular_errno(const std::filesystem::path& path, size_t max_bytes) {
    // Opened without waiting: a FIFO in the file's place must not block the reader.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::unexpected(errno);
    struct stat st {};
    int refused = 0;
    if (::fstat(fd, &st) != 0) refused = errno;
    else if (S_ISDIR(st.st_mode)) refused = EISDIR;
    else if (!S_ISREG(st.st_mode)) refused = EINVAL;
    if (refused != 0) {
        ::close(fd);
        return std::unexpected(refused);
    }
    return read_to_end(fd, &st, max_bytes);
}

std::expected<std::string, std::string> read_all(const std::filesystem::path& path) {
    return described(read_all_errno(path));
}

std::expected<void, std::string> sync_fd(int fd) {
    if (::fsync(fd) != 0) return std::unexpected(os_error(errno));
    return {};
}

std::expected<void, int> write_synced_errno(const std::filesystem::path& path, std::string_view bytes,
                                           std::optional<unsigned> mode) {
    // Like any file the user makes: 0666, narrowed by the process's umask; with a mode of its
    // own, private until that mode is set.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode ? 0600 : 0666);
    if (fd < 0) return std::unexpected(errno);
    if (mode && ::fchmod(fd, static_cast<mode_t>(*mode)) != 0) {
        const int e = errno;
        ::close(fd);
        return std::unexpected(e);
    }
    if (auto w = write_all(fd, bytes); !w) {
        ::close(fd);
        return w;
    }
    int synced = 0;
    while (::fsync(fd) != 0) {
        if (errno == EINTR) continue;
        synced = errno;
        break;
    }
    if (::close(fd) != 0 && synced == 0) return std::unexpected(errno);
    if (synced != 0) return std::unexpected(synced);
    return {};
}

std::expected<void, std::string> write_synced(const std::filesystem::path& path, std::string_view bytes,
                                              std::optional<unsigned> mode) {
    return described(write_synced_errno(path, bytes, mode));
}

std::optional<unsigned> mode_to_keep(const std::filesystem::path& target) {
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
    return std::nullopt;
}

namespace {

std::expected<void, int> replace_with(const std::filesystem::path& target, const std::filesystem::path& tmp,
                                      std::string_view bytes, std::optional<unsigned> mode) {
    // A leftover of an earlier attempt passes nothing on; what a failed attempt wrote is not left
    // beside the target. (unlink never takes a folder.)
    ::unlink(tmp.c_str());
    const auto fail = [&tmp](int err) {
        ::unlink(tmp.c_str());
        return std::unexpected(err);
    };
    if (auto w = write_synced_errno(tmp, bytes, mode); !w) return fail(w.error());
    if (std::rename(tmp.c_str(), target.c_str()) != 0) return fail(errno);
    return {};
}

}  // namespace

std::expected<void, int> replace_errno(const std::filesystem::path& target, const std::filesystem::path& tmp,
                                       std::string_view bytes) {
    return replace_with(target, tmp, bytes, mode_to_keep(target));
}

std::expected<void, std::string> replace(const std::filesystem::path& target, const std::filesystem::path& tmp,
                                         std::string_view bytes) {
    return described(replace_errno(target, tmp, bytes));
}

std::expected<void, std::string> replace_as(const std::filesystem::path& target, const std::filesystem::path& tmp,
                                            std::string_view bytes, std::optional<unsigned> mode) {
    return described(replace_with(target, tmp, bytes, mode));
}

std::expected<std::vector<std::filesystem::path>, std::string> list_folder(const std::filesystem::path& folder) {
    // Each failure to read is counted: the system's position may not move past a bad entry.
    constexpr int MAX_FAILURES = 8;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return std::unexpected(os_error(errno));
    std::vector<std::filesystem::path> out;
    for (int failures = 0;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            if (errno == 0 || ++failures > MAX_FAILURES) break;
            continue;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        out.push_back(folder / name);
    }
    ::closedir(dir);
    return out;
}

std::expected<void, int> append_line(const std::filesystem::path& path, std::string_view line) {
    int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected(errno);
    auto fail = [fd](int err) {
        ::close(fd);
        return std::unexpected(err);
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
        if (n == 1 && last != '\n') {
            std::string with_break;
            with_break.reserve(line.size() + 1);
            with_break += '\n';
            with_break += line;
            if (auto w = write_all(fd, with_break); !w) return fail(w.error());
            if (::close(fd) != 0) return std::unexpected(errno);
            return {};
        }
    }
    if (auto w = write_all(fd, line); !w) return fail(w.error());
    if (::close(fd) != 0) return std::unexpected(errno);
    return {};
}

}  // namespace kestrin::files
