#pragma once
// The shot list of the shot hub: shots in order of arrival, shared between snapshots. The list
// is kept in fixed-size chunks held by shared pointers, so copying a list copies only the chunk
// pointers, and a change copies only the one chunk it touches, and only while another list still
// shares that chunk. A list a reader holds therefore never changes under it.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <sys/single_threaded.h>

#include "core/history/record.h"

namespace premium::hub {

// A shot's identity: the record's time text exactly as stored and its shot number.
struct Key {
    std::string time;
    uint32_t shot_number = 0;
    bool operator==(const Key&) const = default;
};
// A key borrowed from a record, for lookups that should not copy the time text.
struct KeyRef {
    std::string_view time;
    uint32_t shot_number = 0;
    KeyRef(std::string_view t, uint32_t n) : time(t), shot_number(n) {}
    KeyRef(const Key& k) : time(k.time), shot_number(k.shot_number) {}
};
// Hash and equality for maps keyed by Key that also find by KeyRef.
struct KeyHash {
    using is_transparent = void;
    size_t operator()(const KeyRef& k) const noexcept {
        return std::hash<std::string_view>{}(k.time) ^ (static_cast<size_t>(k.shot_number) * 0x9E3779B97F4A7C15ull);
    }
    size_t operator()(const Key& k) const noexcept { return (*this)(KeyRef(k)); }
};
struct KeyEq {
    using is_transparent = void;
    bool operator()(const KeyRef& a, const KeyRef& b) const noexcept {
        return a.shot_number == b.shot_number && a.time == b.time;
    }
};
inline Key key_of(const kestrin::history::ShotRecord& r) { return {r.time, r.shot_number}; }
inline KeyRef key_ref(const kestrin::history::ShotRecord& r) { return {r.time, r.shot_number}; }
inline bool has_key(const kestrin::history::ShotRecord& r, const Key& k) {
    return r.shot_number == k.shot_number && r.time == k.time;
}

// One shot of the hub: its record and whether it counts yet. The record is immutable and may be
// shared with other holders (the stored history's records are shared with the list they were
// loaded in); a change replaces it with a changed copy.
struct Shot {
    std::shared_ptr<const kestrin::history::ShotRecord> record;
    bool settled = false;

    Shot() = default;
    Shot(std::shared_ptr<const kestrin::history::ShotRecord> r, bool s) : record(std::move(r)), settled(s) {}
    Shot(kestrin::history::ShotRecord r, bool s)
        : record(std::make_shared<const kestrin::history::ShotRecord>(std::move(r))), settled(s) {}
    // The record for changing: from now on this shot's own copy, so other holders keep theirs.
    kestrin::history::ShotRecord& edit() {
        auto copy = record ? std::make_shared<kestrin::history::ShotRecord>(*record)
                           : std::make_shared<kestrin::history::ShotRecord>();
        kestrin::history::ShotRecord& r = *copy;
        record = std::move(copy);
        return r;
    }
    // Equal when the records are (by value) and the flags agree.
    friend bool operator==(const Shot& a, const Shot& b) {
        return a.settled == b.settled && (a.record == b.record || (a.record && b.record && *a.record == *b.record));
    }
};

class Shots {
public:
    static constexpr size_t CHUNK = 512;

    class const_iterator {
    public:
        using iterator_category = std::random_access_iterator_tag;
        using value_type = Shot;
        using difference_type = std::ptrdiff_t;
        using pointer = const Shot*;
        using reference = const Shot&;
        const_iterator() = default;
        const_iterator(const Shots* s, size_t i) : s_(s), i_(i) {}
        reference operator*() const { return (*s_)[i_]; }
        pointer operator->() const { return &(*s_)[i_]; }
        reference operator[](difference_type n) const { return (*s_)[i_ + n]; }
        const_iterator& operator++() { ++i_; return *this; }
        const_iterator operator++(int) { auto t = *this; ++i_; return t; }
        const_iterator& operator--() { --i_; return *this; }
        const_iterator operator--(int) { auto t = *this; --i_; return t; }
        const_iterator& operator+=(difference_type n) { i_ += n; return *this; }
        const_iterator& operator-=(difference_type n) { i_ -= n; return *this; }
        friend const_iterator operator+(const_iterator a, difference_type n) { return a += n; }
        friend const_iterator operator+(difference_type n, const_iterator a) { return a += n; }
        friend const_iterator operator-(const_iterator a, difference_type n) { return a -= n; }
        friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
            return static_cast<difference_type>(a.i_) - static_cast<difference_type>(b.i_);
        }
        bool operator==(const const_iterator& o) const { return i_ == o.i_; }
        auto operator<=>(const const_iterator& o) const { return i_ <=> o.i_; }
        size_t index() const { return i_; }

    private:
        const Shots* s_ = nullptr;
        size_t i_ = 0;
    };

    Shots() = default;
    Shots(std::initializer_list<Shot> shots) {
        for (const auto& s : shots) push_back(s);
    }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    const Shot& operator[](size_t i) const { return (*chunks_[i / CHUNK])[i % CHUNK]; }
    const Shot& back() const { return (*this)[size_ - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }

    void reserve(size_t n) { chunks_.reserve((n + CHUNK - 1) / CHUNK); }
    void push_back(Shot shot) {
        if (size_ % CHUNK == 0) {
            chunks_.push_back(ChunkRef::make());
            chunks_.back()->reserve(CHUNK);
        } else {
            own(chunks_.back());
        }
        chunks_.back()->push_back(std::move(shot));
        ++size_;
    }
    // The shot at i for changing; copies its chunk first when another list shares it.
    Shot& at_mut(size_t i) {
        auto& chunk = chunks_[i / CHUNK];
        own(chunk);
        return (*chunk)[i % CHUNK];
    }

    friend bool operator==(const Shots& a, const Shots& b) {
        if (a.size_ != b.size_) return false;
        for (size_t i = 0; i < a.size_; ++i)
            if (!(a[i] == b[i])) return false;
        return true;
    }

private:
    using Chunk = std::vector<Shot>;
    // A chunk with the number of lists that hold it. The count is our own, not a shared_ptr's, so
    // that the question "is this list the only holder?" is an acquire load of it: paired with the
    // release of the last other holder, whose reads of the chunk then come before our change, in
    // a form thread checkers follow (they do not follow a fence after a relaxed load).
    class ChunkRef {
    public:
        ChunkRef() = default;
        static ChunkRef make() {
            ChunkRef r;
            r.box_ = new Box;
            return r;
        }
        // While the process has a single thread, the count changes by plain loads and stores, as
        // std::shared_ptr's does: no other thread can see it.
        ChunkRef(const ChunkRef& o) noexcept : box_(o.box_) {
            if (!box_) return;
            if (__libc_single_threaded)
                box_->holders.store(box_->holders.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
            else
                box_->holders.fetch_add(1, std::memory_order_relaxed);
        }
        ChunkRef(ChunkRef&& o) noexcept : box_(std::exchange(o.box_, nullptr)) {}
        ChunkRef& operator=(ChunkRef o) noexcept {
            std::swap(box_, o.box_);
            return *this;
        }
        ~ChunkRef() {
            if (!box_) return;
            uint32_t left;
            if (__libc_single_threaded) {
                left = box_->holders.load(std::memory_order_relaxed) - 1;
                box_->holders.store(left, std::memory_order_relaxed);
            } else {
                left = box_->holders.fetch_sub(1, std::memory_order_acq_rel) - 1;
            }
            if (left == 0) delete box_;
        }
        bool sole() const { return box_->holders.load(std::memory_order_acquire) == 1; }
        Chunk& operator*() const { return box_->shots; }
        Chunk* operator->() const { return &box_->shots; }

    private:
        struct Box {
            std::atomic<uint32_t> holders{1};
            Chunk shots;
        };
        Box* box_ = nullptr;
    };

    static void own(ChunkRef& chunk) {
        if (chunk.sole()) return;
        auto copy = ChunkRef::make();
        copy->reserve(CHUNK);
        copy->assign(chunk->begin(), chunk->end());
        chunk = std::move(copy);
    }
    std::vector<ChunkRef> chunks_;
    size_t size_ = 0;
};

}  // namespace premium::hub
