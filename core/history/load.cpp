// Loading the whole history. The explorer's "All time" and the training features read every
// record of a file that grows by a few hundred bytes a shot, so the load works on the file's own
// bytes: the file is mapped (read whole only where it cannot be mapped), cut into chunks that end
// at line feeds, and decoded on all cores. Each chunk writes straight into its own range of slots
// in the list, so the records keep file order and none is copied; the pages of a decoded chunk
// are handed back at once, so the load holds little more than the records themselves.
#include "core/history/history.h"

#include "core/files/files.h"
#include "core/history/read.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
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
// Chunks are sized so that every thread takes several (a slow chunk does not hold up the end),
// yet each is large enough to pay for its own bookkeeping.
constexpr size_t CHUNK_MIN_BYTES = 128 * 1024;
constexpr size_t CHUNK_MAX_BYTES = 8 * 1024 * 1024;
constexpr size_t CHUNKS_PER_THREAD = 4;
// Fewer bytes than any record takes: the shortest, ["",0,"","",true,[0,0,0,0,0,0,0],null], has 38.
// Shorter lines get no slot, so a file of short junk lines cannot make the list large.
constexpr size_t MIN_RECORD_BYTES = 32;

// The whole pages inside the addresses [from, to).
std::pair<uintptr_t, uintptr_t> pages(uintptr_t from, uintptr_t to) {
    static const uintptr_t page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
    return {(from + page - 1) / page * page, to / page * page};
}

// The bytes of the history file: a private read-only map of it, or, where it cannot be mapped
// (not a regular file), its content read whole.
class FileBytes {
public:
    explicit FileBytes(const std::filesystem::path& path) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
            size_ = static_cast<size_t>(st.st_size);
            if (size_ > 0) {
                void* m = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd, 0);
                if (m != MAP_FAILED) map_ = static_cast<const char*>(m);
            }
            ::close(fd);
            if (map_ || size_ == 0) return;
        } else {
            ::close(fd);
        }
        if (auto bytes = files::read_all(path)) read_ = std::move(*bytes);
        size_ = read_.size();
    }
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    ~FileBytes() {
        if (map_) ::munmap(const_cast<char*>(map_), size_);
    }

    std::string_view view() const { return map_ ? std::string_view(map_, size_) : std::string_view(read_); }

    // The bytes [from, to) are decoded: their pages leave this process (the page cache keeps
    // them). Only whole pages inside the range go, so a neighbour chunk is not disturbed.
    void release(size_t from, size_t to) const {
        if (!map_) return;
        const auto base = reinterpret_cast<uintptr_t>(map_);
        const auto [first, last] = pages(base + from, base + to);
        if (first < last) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
    }

private:
    const char* map_ = nullptr;
    size_t size_ = 0;
    std::string read_;
};

// The storage of the list of records, before its records are built in it.
class Storage {
public:
    Storage(ShotRecord* slots, size_t count) : base_(reinterpret_cast<uintptr_t>(slots)), bytes_(count * sizeof(ShotRecord)) {
        // Only the system's memory layout is touched, never the bytes: the storage stays as it
        // was handed out.
        const auto [first, last] = pages(base_, base_ + bytes_);
        if (first < last) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }

    // Faults in the pages of slots [first, first + count), ready for writing.
    void populate(size_t first, size_t count) const {
#ifdef MADV_POPULATE_WRITE
        const auto [from, to] = pages(base_ + first * sizeof(ShotRecord), base_ + (first + count) * sizeof(ShotRecord));
        if (from < to) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
        (void)first, (void)count;
#endif
    }

private:
    uintptr_t base_;
    size_t bytes_;
};

struct Chunk {
    size_t begin = 0;  // at the start of a line
    size_t end = 0;    // just after a line feed, or the end of the file
    size_t first = 0;  // its first slot in the list
    size_t slots = 0;  // its lines that may hold a record
};

// Calls `f` with the text of each line of `bytes` that may hold a record, damage skipped.
template <class F>
void for_each_candidate(std::string_view bytes, F&& f) {
    detail::for_each_line(bytes, [&](std::string_view line) {
        line.remove_prefix(detail::damaged_start(line));
        if (line.size() < MIN_RECORD_BYTES) return;
        const size_t value = line.find_first_not_of(" \t\r\n");
        if (value == std::string_view::npos || (line[value] != '{' && line[value] != '[')) return;
        f(line);
    });
}

// Cuts `bytes` into about `count` chunks of similar size, each ending after a line feed.
std::vector<Chunk> cut(std::string_view bytes, size_t count) {
    std::vector<Chunk> chunks;
    chunks.reserve(count);
    size_t begin = 0;
    for (size_t k = 1; k <= count && begin < bytes.size(); ++k) {
        size_t end = bytes.size();
        if (k < count) {
            const size_t nl = bytes.find('\n', std::max(begin, bytes.size() / count * k));
            end = nl == std::string_view::npos ? bytes.size() : nl + 1;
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

std::vector<ShotRecord> decode(const FileBytes& file) {
    const std::string_view bytes = file.view();
    size_t threads = 1;
    size_t chunk_count = 1;
    if (bytes.size() >= PARALLEL_MIN_BYTES) {
        threads = std::max<size_t>(1, std::thread::hardware_concurrency());
        const size_t target = std::clamp(bytes.size() / (threads * CHUNKS_PER_THREAD), CHUNK_MIN_BYTES, CHUNK_MAX_BYTES);
        chunk_count = std::max<size_t>(1, bytes.size() / target);
    }
    std::vector<Chunk> chunks = cut(bytes, chunk_count);

    // First pass: how many slots each chunk needs, so every chunk knows where its records go.
    run_parallel(chunks.size(), threads, [&](size_t k) {
        Chunk& c = chunks[k];
        for_each_candidate(bytes.substr(c.begin, c.end - c.begin), [&](std::string_view) { ++c.slots; });
        file.release(c.begin, c.end);
    });
    size_t total = 0;
    for (Chunk& c : chunks) {
        c.first = total;
        total += c.slots;
    }

    // The list's storage is faulted in by the workers, in large pages where the system gives
    // them: for a list of tens of megabytes, page faults taken one by one on this thread would
    // cost more than decoding every record.
    std::vector<ShotRecord> out;
    out.reserve(total);
    const Storage storage(out.data(), total);
    run_parallel(chunks.size(), threads, [&](size_t k) { storage.populate(chunks[k].first, chunks[k].slots); });
    out.resize(total);

    // Second pass: each chunk reads its lines into its own slots.
    std::vector<uint8_t> read(total, 0);
    std::atomic<bool> any_failed{false};
    run_parallel(chunks.size(), threads, [&](size_t k) {
        const Chunk& c = chunks[k];
        size_t slot = c.first;
        bool failed = false;
        for_each_candidate(bytes.substr(c.begin, c.end - c.begin), [&](std::string_view text) {
            read[slot] = detail::read_record(text, out[slot]);
            failed |= !read[slot];
            ++slot;
        });
        if (failed) any_failed = true;
        file.release(c.begin, c.end);
    });

    // Lines that looked like records but did not read leave their slots.
    if (any_failed) {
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
    const FileBytes file(*path);
    return decode(file);
}

}  // namespace kestrin::history
