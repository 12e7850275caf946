// Loading the whole history. The explorer's "All time" and the training features read every
// record of a file that grows by a few hundred bytes a shot, so the load works on the file's own
// bytes with no tree and no copy per line: the file is cut into chunks that end at line feeds and
// read by several threads at once through small windows, first to count the lines that may hold
// a record, then to decode each chunk straight into its own range of slots in the list. The
// records keep file order, none is moved, and the load holds little more than the records.
#include "core/history/history.h"

#include "core/files/files.h"
#include "core/history/read.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string_view>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <utility>
#include <unistd.h>
#include <vector>

namespace kestrin::history {

namespace {

// Files below this are decoded on the calling thread: a helper thread would cost more than it saves.
constexpr size_t PARALLEL_MIN_BYTES = 256 * 1024;
// A helper thread pays for itself with about this much to read.
constexpr size_t BYTES_PER_THREAD = 1024 * 1024;
// Every thread takes several chunks, so one slow chunk does not hold up the end.
constexpr size_t CHUNKS_PER_THREAD = 4;
constexpr size_t CHUNK_MAX_BYTES = 8 * 1024 * 1024;
// Lines are read through windows this large (a longer line widens its window). Small enough to
// come from the heap, so reading gives no pages back to the system: in a process with several
// threads, every page given back interrupts them all.
constexpr size_t WINDOW_BYTES = 64 * 1024;
// Fewer bytes than any record takes: the shortest, ["",0,"","",true,[0,0,0,0,0,0,0],null], has 38.
// Shorter lines get no slot, so a file of short junk lines cannot make the list large.
constexpr size_t MIN_RECORD_BYTES = 32;

// Above this size glibc's allocator always maps a block of its own (its largest mapping threshold).
constexpr size_t LARGE_PAGES_MIN_BYTES = 32 * 1024 * 1024;

// The whole pages inside the addresses [from, to).
std::pair<uintptr_t, uintptr_t> pages(uintptr_t from, uintptr_t to) {
    static const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    return {(from + page - 1) / page * page, to / page * page};
}

// The bytes of the history file as it was when it was opened: read in windows from the open
// file (a rewrite renames a new file over it and leaves this one whole; an append lands past the
// size taken at opening), or, where the file cannot be read that way (not a regular file), held
// in memory whole.
class Source {
public:
    explicit Source(const std::filesystem::path& path) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) return;
        struct stat st {};
        if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) {
            size_ = static_cast<size_t>(st.st_size);
            return;
        }
        ::close(fd_);
        fd_ = -1;
        if (auto bytes = files::read_all(path)) bytes_ = std::move(*bytes);
        size_ = bytes_.size();
    }
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;
    ~Source() {
        if (fd_ >= 0) ::close(fd_);
    }

    size_t size() const { return size_; }

    // A hash of the bytes [0, size()), read in windows as the lines are.
    size_t hash() const {
        if (fd_ < 0) return std::hash<std::string_view>{}(bytes_);
        std::string window(std::min(WINDOW_BYTES, size_), '\0');
        size_t h = size_;
        for (size_t at = 0; at < size_;) {
            const size_t got = read(window.data(), std::min(window.size(), size_ - at), at);
            if (got == 0) break;
            h = h * 0x9E3779B97F4A7C15ull ^ std::hash<std::string_view>{}(std::string_view(window.data(), got));
            at += got;
        }
        return h;
    }

    // The first line start at or after `at`; size() when no line starts there.
    size_t line_start(size_t at) const {
        if (at == 0) return 0;
        char window[4096];
        for (size_t from = at - 1; from < size_;) {
            const size_t got = read(window, std::min(sizeof window, size_ - from), from);
            if (got == 0) break;
            if (const void* nl = std::memchr(window, '\n', got)) return from + static_cast<size_t>(static_cast<const char*>(nl) - window) + 1;
            from += got;
        }
        return size_;
    }

    // Calls `f` with each line of the bytes [from, to): `from` at a line start, `to` just after
    // a line feed or at the end. Lines as detail::for_each_line gives them.
    template <class F>
    void lines(size_t from, size_t to, F&& f) const {
        if (fd_ < 0) {
            detail::for_each_line(std::string_view(bytes_).substr(from, to - from), f);
            return;
        }
        std::string window(std::min(WINDOW_BYTES, to - from), '\0');
        size_t kept = 0;  // the start of a line the window has not yet seen the end of
        for (size_t at = from; at < to;) {
            if (kept == window.size()) window.resize(window.size() * 2);
            const size_t got = read(window.data() + kept, std::min(window.size() - kept, to - at), at);
            if (got == 0) break;  // the file is shorter than it was
            at += got;
            kept += got;
            if (at == to) break;
            const std::string_view text(window.data(), kept);
            const size_t nl = text.rfind('\n');
            if (nl == std::string_view::npos) continue;
            detail::for_each_line(text.substr(0, nl + 1), f);
            kept -= nl + 1;
            std::memmove(window.data(), window.data() + nl + 1, kept);
        }
        if (kept > 0) detail::for_each_line(std::string_view(window.data(), kept), f);
    }

private:
    // Up to `n` bytes at `at`; fewer where the file ends (or fails to read).
    size_t read(char* out, size_t n, size_t at) const {
        size_t done = 0;
        while (done < n) {
            const ssize_t got = ::pread(fd_, out + done, n - done, static_cast<off_t>(at + done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            done += static_cast<size_t>(got);
        }
        return done;
    }

    int fd_ = -1;
    size_t size_ = 0;
    std::string bytes_;
};

// The storage of the list of records, before its records are built in it.
class Storage {
public:
    Storage(ShotRecord* slots, size_t count) : base_(reinterpret_cast<uintptr_t>(slots)) {
        // Only the system's memory layout is touched, never the bytes. Large pages are asked for
        // only where the allocator maps the storage on its own (and unmaps it when the list
        // goes), so that no part of the shared heap keeps them afterwards.
        const size_t bytes = count * sizeof(ShotRecord);
        if (bytes < LARGE_PAGES_MIN_BYTES) return;
        const auto [first, last] = pages(base_, base_ + bytes);
        if (first < last) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }

    // Has the system back the pages of slots [first, first + count) by writing a byte to each.
    // The storage is allocated and holds no record yet; the byte is overwritten when the
    // records are built. (Asking the system to populate the range does not do it everywhere: a
    // virtual machine may still trap the program's own first write to every page.)
    void touch(size_t first, size_t count) const {
        static const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
        const uintptr_t from = base_ + first * sizeof(ShotRecord);
        const uintptr_t to = base_ + (first + count) * sizeof(ShotRecord);
        for (uintptr_t at = from; at < to; at = (at / page + 1) * page) *reinterpret_cast<volatile unsigned char*>(at) = 0;
    }

private:
    uintptr_t base_;
};

struct Chunk {
    size_t begin = 0;  // at the start of a line
    size_t end = 0;    // just after a line feed, or the end of the file
    size_t first = 0;  // its first slot in the list
    size_t slots = 0;  // its lines that may hold a record
};

// Calls `f` with the text of each line that may hold a record, damage skipped.
template <class F>
auto candidates(F&& f) {
    return [&f](std::string_view line) {
        line.remove_prefix(detail::damaged_start(line));
        if (line.size() < MIN_RECORD_BYTES) return;
        const size_t value = line.find_first_not_of(" \t\r\n");
        if (value == std::string_view::npos || (line[value] != '{' && line[value] != '[')) return;
        f(line);
    };
}

// Cuts the file into about `count` chunks of similar size, each ending after a line feed.
std::vector<Chunk> cut(const Source& source, size_t count) {
    std::vector<Chunk> chunks;
    chunks.reserve(count);
    for (size_t k = 1, begin = 0; k <= count && begin < source.size(); ++k) {
        const size_t end = k < count ? source.line_start(std::max(begin + 1, source.size() / count * k)) : source.size();
        chunks.push_back(Chunk{.begin = begin, .end = end});
        begin = end;
    }
    return chunks;
}

// Runs task(k) for every k below `n` on up to `threads` threads, the caller's included. A thread
// the system refuses leaves its share to the others. The first exception a task throws stops
// the rest and is rethrown here once every thread has finished.
template <class F>
void run_parallel(size_t n, size_t threads, F&& task) {
    std::atomic<size_t> next{0};
    std::mutex error_lock;
    std::exception_ptr error;
    auto work = [&] {
        try {
            for (size_t k; (k = next.fetch_add(1)) < n;) task(k);
        } catch (...) {
            std::lock_guard guard(error_lock);
            if (!error) error = std::current_exception();
            next = n;
        }
    };
    {
        std::vector<std::jthread> helpers;
        threads = std::min(threads, n);
        if (threads > 1) {
            try {
                helpers.reserve(threads - 1);
                for (size_t t = 1; t < threads; ++t)
                    helpers.emplace_back([&work] {
                        pthread_setname_np(pthread_self(), "history-load");
                        work();
                    });
            } catch (const std::exception&) {
                // Fewer helpers; the work is still all done.
            }
        }
        work();
    }  // the helpers are joined here
    if (error) std::rethrow_exception(error);
}

std::vector<ShotRecord> decode(const Source& source) {
    size_t threads = 1;
    size_t chunk_count = 1;
    if (source.size() >= PARALLEL_MIN_BYTES) {
        threads = std::clamp<size_t>(source.size() / BYTES_PER_THREAD, 1, std::max(1u, std::thread::hardware_concurrency()));
        chunk_count = std::max(threads * CHUNKS_PER_THREAD, source.size() / CHUNK_MAX_BYTES + 1);
    }
    std::vector<Chunk> chunks = cut(source, chunk_count);

    // First pass: how many slots each chunk needs, so every chunk knows where its records go.
    run_parallel(chunks.size(), threads, [&](size_t k) {
        Chunk& c = chunks[k];
        source.lines(c.begin, c.end, candidates([&](std::string_view) { ++c.slots; }));
    });
    size_t total = 0;
    for (Chunk& c : chunks) {
        c.first = total;
        total += c.slots;
    }

    // The list's storage is first written by the workers, in large pages where the system gives
    // them: for a list of tens of megabytes, page faults taken one by one on this thread would
    // cost more than decoding every record.
    std::vector<ShotRecord> out;
    out.reserve(total);
    const Storage storage(out.data(), total);
    run_parallel(chunks.size(), threads, [&](size_t k) { storage.touch(chunks[k].first, chunks[k].slots); });
    out.resize(total);

    // Second pass: each chunk reads its lines into its own slots. Should the file have changed in
    // between (another program writing into it), a chunk fills no more slots than it counted.
    std::vector<uint8_t> read(total, 0);
    std::atomic<bool> any_unread{false};
    run_parallel(chunks.size(), threads, [&](size_t k) {
        const Chunk& c = chunks[k];
        size_t slot = c.first;
        const size_t end = c.first + c.slots;
        bool unread = false;
        source.lines(c.begin, c.end, candidates([&](std::string_view text) {
            if (slot == end) return;
            read[slot] = detail::read_record(text, out[slot]);
            unread |= !read[slot];
            ++slot;
        }));
        if (unread || slot < end) any_unread = true;
    });

    // Lines that looked like records but did not read leave their slots.
    if (any_unread) {
        size_t kept = 0;
        for (size_t i = 0; i < total; ++i) {
            if (!read[i]) continue;
            if (kept != i) out[kept] = std::move(out[i]);
            ++kept;
        }
        out.erase(out.begin() + static_cast<std::ptrdiff_t>(kept), out.end());
    }
    return out;
}

}  // namespace

std::vector<ShotRecord> load_all() {
    auto path = file_path();
    if (!path) return {};
    const Source source(*path);
    return decode(source);
}

std::shared_ptr<const std::vector<ShotRecord>> load_shared() {
    // What identifies the bytes of the last load: the file, its length and their hash.
    struct Print {
        std::filesystem::path path;
        size_t size = 0;
        size_t hash = 0;
        bool operator==(const Print&) const = default;
    };
    static std::mutex lock;
    static Print last;
    static std::weak_ptr<const std::vector<ShotRecord>> kept;

    auto path = file_path();
    if (!path) return std::make_shared<const std::vector<ShotRecord>>();
    const Source source(*path);
    Print print{*path, source.size(), source.hash()};
    {
        std::lock_guard guard(lock);
        if (print == last)
            if (auto held = kept.lock()) return held;
    }
    auto records = std::make_shared<const std::vector<ShotRecord>>(decode(source));
    std::lock_guard guard(lock);
    last = std::move(print);
    kept = records;
    return records;
}

}  // namespace kestrin::history
