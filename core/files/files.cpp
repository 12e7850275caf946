#include "core/files/files.h"

#include "core/text/texts.h"

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <random>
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

std::string read_error(int err) { return err == EINVAL ? std::string(text::NOT_A_REGULAR_FILE) : os_error(err); }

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

std::expected<int, int> open_regular_errno(const std::filesystem::path& path) {
    const auto kind = [](const struct stat& st) { return S_ISREG(st.st_mode) ? 0 : S_ISDIR(st.st_mode) ? EISDIR : EINVAL; };
    // What is no regular file is refused before it is opened (opening a device may do something);
    // the open does not wait, so a FIFO put there meanwhile does not block it either, nor does a
    // terminal become the process's own.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::unexpected(errno);
    if (const int refused = kind(st)) return std::unexpected(refused);
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(errno);
    const int refused = ::fstat(fd, &st) != 0 ? errno : kind(st);
    if (refused != 0) {
        ::close(fd);
        return std::unexpected(refused);
    }
    return fd;
}

std::expected<std::string, int> read_regular_errno(const std::filesystem::path& path, size_t max_bytes) {
    auto fd = open_regular_errno(path);
    if (!fd) return std::unexpected(fd.error());
    struct stat st {};
    return read_to_end(*fd, ::fstat(*fd, &st) == 0 ? &st : nullptr, max_bytes);
}

std::expected<std::string, int> read_all_errno(const std::filesystem::path& path) {
    return read_regular_errno(path, SIZE_MAX);
}

std::expected<std::string, std::string> read_all(const std::filesystem::path& path) {
    return described(read_all_errno(path));
}

std::expected<std::string, std::string> read_regular(const std::filesystem::path& path, size_t max_bytes) {
    return described(read_regular_errno(path, max_bytes));
}

std::optional<unsigned> mode_to_keep(const std::filesystem::path& target) {
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return st.st_mode & 07777;
    return std::nullopt;
}

namespace {

constexpr size_t SUFFIX_CHARS = 8;

// A suffix no other replacement of this or another process picks at the same moment: random, and
// tried again should a file of that name exist.
std::string unique_suffix() {
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937_64 rng{std::random_device{}() ^ (static_cast<uint64_t>(::getpid()) << 32)};
    static constexpr char ALPHABET[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    uint64_t bits = rng() ^ counter.fetch_add(1, std::memory_order_relaxed);
    std::string s;
    for (size_t i = 0; i < SUFFIX_CHARS; ++i, bits /= 62) s += ALPHABET[bits % 62];
    return s;
}

std::filesystem::path folder_of(const std::filesystem::path& target) {
    const std::filesystem::path folder = target.parent_path();
    return folder.empty() ? std::filesystem::path(".") : folder;
}

// The stem of the target's temporary siblings: its name, or the short stem when the whole
// sibling's name would pass the folder's limit of a name's bytes.
std::string temp_stem(const std::filesystem::path& folder, const std::string& name, const TempName& temp) {
    const size_t added = 1 + 1 + SUFFIX_CHARS + temp.extension.size();  // "." name "." suffix extension
    const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    const size_t max_name = limit > 0 ? static_cast<size_t>(limit) : 255;
    return name.size() + added > max_name ? std::string(temp.short_stem) : name;
}

bool is_temp_of(std::string_view file, std::string_view stem, std::string_view extension) {
    if (file.size() != 1 + stem.size() + 1 + SUFFIX_CHARS + extension.size() || !file.starts_with('.') ||
        file.substr(1, stem.size()) != stem || file[1 + stem.size()] != '.' || !file.ends_with(extension))
        return false;
    const std::string_view suffix = file.substr(2 + stem.size(), SUFFIX_CHARS);
    return std::all_of(suffix.begin(), suffix.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// A replacement killed midway leaves its sibling behind, and nothing else ever removes it: the
// siblings of an earlier one are removed once they are an hour old (no replacement takes that
// long, so none that still runs loses its file). Only regular files: a link of that name is left
// alone.
void remove_stale_temps(const std::filesystem::path& folder, std::string_view stem, std::string_view extension) {
    constexpr std::time_t STALE_AFTER = 3600;
    auto entries = list_folder(folder);
    if (!entries) return;
    const std::time_t now = std::time(nullptr);
    for (const std::filesystem::path& entry : *entries) {
        if (!is_temp_of(entry.filename().native(), stem, extension)) continue;
        struct stat st {};
        if (::lstat(entry.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        if (now - st.st_mtime >= STALE_AFTER) ::unlink(entry.c_str());
    }
}

// Writes the bytes to an open file, gives it `mode` first when there is one, forces them to
// storage and closes it.
std::expected<void, int> write_closed(int fd, std::string_view bytes, std::optional<unsigned> mode) {
    const auto fail = [fd](int err) {
        ::close(fd);
        return std::unexpected(err);
    };
    if (mode && ::fchmod(fd, static_cast<mode_t>(*mode)) != 0) return fail(errno);
    if (auto w = write_all(fd, bytes); !w) return fail(w.error());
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

}  // namespace

std::expected<void, int> replace_errno(const std::filesystem::path& target, std::string_view bytes,
                                       std::optional<unsigned> mode, TempName temp) {
    const std::filesystem::path folder = folder_of(target);
    const std::string stem = temp_stem(folder, target.filename().native(), temp);
    remove_stale_temps(folder, stem, temp.extension);
    if (!mode) mode = mode_to_keep(target);
    // Created exclusively and never through a link: a name that is taken, by a leftover, a
    // link planted there or another writer's sibling, is never written through; another is tried.
    // Private until its mode is set, when it is to have one.
    std::filesystem::path tmp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        tmp = folder / (std::string(".") + stem + "." + unique_suffix() + std::string(temp.extension));
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode ? 0600 : 0666);
        if (fd < 0 && errno != EEXIST) return std::unexpected(errno);
    }
    if (fd < 0) return std::unexpected(EEXIST);
    const auto fail = [&tmp](int err) {
        ::unlink(tmp.c_str());
        return std::unexpected(err);
    };
    if (auto w = write_closed(fd, bytes, mode); !w) return fail(w.error());
    // rename never follows a link at the target: the link itself is replaced.
    if (std::rename(tmp.c_str(), target.c_str()) != 0) return fail(errno);
    return {};
}

std::expected<void, std::string> replace(const std::filesystem::path& target, std::string_view bytes,
                                         std::optional<unsigned> mode, TempName temp) {
    return described(replace_errno(target, bytes, mode, temp));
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
