// Loading the whole history. The explorer's "All time" and the training features read every
// record of a file that grows by a few hundred bytes a shot, so the load works on the file's own
// bytes with no tree and no copy per line: the file is cut into chunks that end at line feeds and
// read by several threads at once through small windows, first to count the lines that may hold
// a record, then to decode each chunk straight into its own range of slots in the list. The
// records keep file order, none is moved, and the load holds little more than the records.
//
// Only a regular file is read. A line far longer than any record is damage and is passed over
// without being held, and every pass over the file ends at its next window once a stop is asked
// for, so no file keeps a load, or whoever waits for it, for long.
#include "core/history/history.h"

#include "core/files/files.h"
#include "core/files/lines.h"
#include "core/history/read.h"
#include "core/log/log.h"
#include "core/text/texts.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <stop_token>
#include <string>
#include <string_view>
#include <sys/mman.h>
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

// A hash of the file's bytes, read in windows as the lines are; none when a stop came first.
std::optional<size_t> hash_of(const files::LineFile& file, std::stop_token stop) {
    std::string window(std::min(files::LineFile::WINDOW_BYTES, file.size()), '\0');
    size_t h = file.size();
    for (size_t at = 0; at < file.size();) {
        if (stop.stop_requested()) return std::nullopt;
        const size_t got = file.read(window.data(), std::min(window.size(), file.size() - at), at);
        if (got == 0) break;
        h = h * 0x9E3779B97F4A7C15ull ^ std::hash<std::string_view>{}(std::string_view(window.data(), got));
        at += got;
    }
    return h;
}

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
    size_t begin = 0;    // at the start of a line
    size_t end = 0;      // just after a line feed, or the end of the file
    size_t first = 0;    // its first slot in the list
    size_t slots = 0;    // its lines that may hold a record
    size_t skipped = 0;  // its lines that hold text but cannot hold a record
};

// Calls `f` with the text of each line that may hold a record, damage skipped; counts in `skipped`
// the lines that hold more than white space and cannot be one.
template <class F>
auto candidates(size_t& skipped, F&& f) {
    return [&skipped, &f](std::string_view line) {
        if (line.find_first_not_of(" \t\r\n") == std::string_view::npos) return;
        line.remove_prefix(detail::damaged_start(line));
        const size_t value = line.find_first_not_of(" \t\r\n");
        if (line.size() < MIN_RECORD_BYTES || value == std::string_view::npos || (line[value] != '{' && line[value] != '[')) {
            ++skipped;
            return;
        }
        f(line);
    };
}

// Cuts the file into about `count` chunks of similar size, each ending after a line feed; none
// when a stop came first.
std::optional<std::vector<Chunk>> cut(const files::LineFile& file, size_t count, std::stop_token stop) {
    std::vector<Chunk> chunks;
    chunks.reserve(count);
    for (size_t k = 1, begin = 0; k <= count && begin < file.size(); ++k) {
        size_t end = file.size();
        if (k < count) {
            const auto start = file.line_start(std::max(begin + 1, file.size() / count * k), stop);
            if (!start) return std::nullopt;
            end = *start;
        }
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

// The records of a file, and how many of its lines that hold text did not read as one.
struct Decoded {
    std::vector<ShotRecord> records;
    size_t skipped = 0;
};

// Reads the records of `file`; none when a stop came first.
std::optional<Decoded> decode(const files::LineFile& file, std::stop_token stop) {
    size_t threads = 1;
    size_t chunk_count = 1;
    if (file.size() >= PARALLEL_MIN_BYTES) {
        threads = std::clamp<size_t>(file.size() / BYTES_PER_THREAD, 1, std::max(1u, std::thread::hardware_concurrency()));
        chunk_count = std::max(threads * CHUNKS_PER_THREAD, file.size() / CHUNK_MAX_BYTES + 1);
    }
    std::optional<std::vector<Chunk>> cuts = cut(file, chunk_count, stop);
    if (!cuts) return std::nullopt;
    std::vector<Chunk>& chunks = *cuts;

    // First pass: how many slots each chunk needs, so every chunk knows where its records go.
    run_parallel(chunks.size(), threads, [&](size_t k) {
        Chunk& c = chunks[k];
        const files::LinePass pass =
            file.lines(c.begin, c.end, MAX_LINE_BYTES, stop, candidates(c.skipped, [&](std::string_view) { ++c.slots; }));
        c.skipped += pass.too_long;
    });
    if (stop.stop_requested()) return std::nullopt;
    Decoded decoded;
    size_t total = 0;
    for (Chunk& c : chunks) {
        c.first = total;
        total += c.slots;
        decoded.skipped += c.skipped;
    }

    // The list's storage is first written by the workers, in large pages where the system gives
    // them: for a list of tens of megabytes, page faults taken one by one on this thread would
    // cost more than decoding every record.
    std::vector<ShotRecord>& out = decoded.records;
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
        size_t ignored = 0;  // counted in the first pass
        file.lines(c.begin, c.end, MAX_LINE_BYTES, stop, candidates(ignored, [&](std::string_view text) {
            if (slot == end) return;
            read[slot] = detail::read_record(text, out[slot]);
            unread |= !read[slot];
            ++slot;
        }));
        if (unread || slot < end) any_unread = true;
    });
    if (stop.stop_requested()) return std::nullopt;

    // Lines that looked like records but did not read leave their slots.
    if (any_unread) {
        size_t kept = 0;
        for (size_t i = 0; i < total; ++i) {
            if (!read[i]) continue;
            if (kept != i) out[kept] = std::move(out[i]);
            ++kept;
        }
        decoded.skipped += total - kept;
        out.erase(out.begin() + static_cast<std::ptrdiff_t>(kept), out.end());
    }
    return decoded;
}

// Tells the log what a load found wrong with the file: that it cannot be read (with the system's
// error number), or how many of its lines were skipped. Each once: the history is loaded again at
// every new shot, and the log hears again only when the file, the error or the count changes.
void tell_log(const std::filesystem::path& path, int error, size_t skipped) {
    static std::mutex lock;
    static std::filesystem::path told_path;
    static int told_error = 0;
    static size_t told_skipped = 0;
    bool tell_error = false, tell_skipped = false;
    {
        std::lock_guard guard(lock);
        const bool same_file = path == told_path;
        tell_error = error != 0 && !(same_file && error == told_error);
        tell_skipped = skipped != 0 && !(same_file && skipped == told_skipped);
        told_path = path;
        told_error = error;
        told_skipped = skipped;
    }
    if (tell_error)
        log::info(fmt::format(fmt::runtime(text::HISTORY_UNREADABLE), files::read_error(error)));
    if (tell_skipped) log::info(fmt::format(fmt::runtime(text::HISTORY_SKIPPED), skipped));
}

// The history file open for reading; an error number when it is there and cannot be read (told to
// the log), none when there is no history (no data folder, no file).
std::optional<std::expected<files::LineFile, int>> open_history(const std::filesystem::path& path) {
    auto file = files::LineFile::open(path);
    if (!file && file.error() == ENOENT) return std::nullopt;
    if (!file) tell_log(path, file.error(), 0);
    return file;
}

}  // namespace

std::vector<ShotRecord> load_all() {
    auto path = file_path();
    if (!path) return {};
    auto file = open_history(*path);
    if (!file || !*file) return {};
    auto decoded = decode(**file, {});
    tell_log(*path, 0, decoded->skipped);
    return std::move(decoded->records);
}

Loaded load_shared(std::stop_token stop) {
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

    Loaded loaded{.records = std::make_shared<const std::vector<ShotRecord>>()};
    auto path = file_path();
    if (!path) return loaded;
    auto file = open_history(*path);
    if (file && !*file) {
        loaded.error = file->error();
        return loaded;
    }
    // No file is a file without bytes: its list too is held while anyone holds it.
    const files::LineFile* open = file ? &**file : nullptr;
    const std::optional<size_t> hash = open ? hash_of(*open, stop) : 0;
    loaded.stopped = !hash;
    if (loaded.stopped) return loaded;
    Print print{*path, open ? open->size() : 0, *hash};
    {
        std::lock_guard guard(lock);
        if (print == last)
            if (auto held = kept.lock()) {
                loaded.records = std::move(held);
                return loaded;
            }
    }
    auto decoded = open ? decode(*open, stop) : Decoded{};
    loaded.stopped = !decoded;
    if (loaded.stopped) return loaded;
    tell_log(*path, 0, decoded->skipped);
    auto records = std::make_shared<const std::vector<ShotRecord>>(std::move(decoded->records));
    std::lock_guard guard(lock);
    last = std::move(print);
    kept = records;
    loaded.records = std::move(records);
    return loaded;
}

}  // namespace kestrin::history
