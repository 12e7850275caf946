#pragma once
// One gapping session as a pure state machine: it asks the player for each bag club in bag order
// until that club has `n` counted shots (or is skipped), takes the shot hub's settled shots one at
// a time, says what each counted for, and produces the journal records that let it survive a
// restart. No input or output, no locks; the session runner owns the live session.
//
// A shot counts for the club it carries (its record's club code, which follows later
// corrections), not for the club that was asked: the asked club only steers the player.
//
// The `shots` passed in are the hub's list (which only grows): the session remembers where its
// members stand in it, so its questions cost work per member, not per hub shot.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "premium/hub/shots.h"
#include "premium/session/finished.h"
#include "premium/session/record.h"

namespace premium::session {

// What one settled shot did.
struct Outcome {
    enum class Kind : uint8_t { Counted, OtherClub, NoClub, Excluded };
    Kind kind = Kind::Counted;
    std::string code;  // Counted and OtherClub: the club it counted for
    bool operator==(const Outcome&) const = default;
};

// A member shot that counts, with the club it counts for.
struct CountedShot {
    const hub::Shot* shot = nullptr;
    size_t index = 0;  // its place in the hub's list
    std::string_view code;
};

// One bag club's progress.
struct ClubRow {
    std::string code;
    uint32_t count = 0;
    bool skipped = false;
    bool operator==(const ClubRow&) const = default;
};

struct Session {
    std::string id;                  // local start time, RFC 3339 with offset
    uint32_t n = 3;                  // shots per club, 3 to 30
    std::vector<std::string> codes;  // the bag at the start, in bag order
    std::vector<MemberKey> members;  // every settled shot taken while running, in order taken
    std::vector<MemberKey> taken_back_keys;  // taken back, not yet shown excluded by the hub
    std::vector<std::string> skipped;
    std::optional<std::string> next_club;  // the club the last settle or skip made the asked one
    std::optional<std::string> done_club;  // the club the last settled shot completed
    // For each member taken while running, the club asked at that moment.
    std::unordered_map<MemberKey, std::optional<std::string>, hub::KeyHash, hub::KeyEq> asked_at;
    size_t cursor = 0;  // hub index of the next shot to look at
    bool paused = false;

    // A running session with `n` clamped to 3..30, and its start record.
    static std::pair<Session, Record> start(std::string id, uint32_t n, std::vector<std::string> codes, size_t cursor);

    // Member shots that count (not excluded, with a club, not taken back), in hub order.
    std::vector<CountedShot> counted(const hub::Shots& shots) const;
    // Counted shots per club code, clubs outside the bag included.
    std::unordered_map<std::string, uint32_t> progress(const hub::Shots& shots) const;
    // The first bag club neither skipped nor complete.
    std::optional<std::string> asked(const hub::Shots& shots) const;
    // One row per bag club in bag order.
    std::vector<ClubRow> club_rows(const hub::Shots& shots) const;

    // Takes the settled hub shot at `cursor`: none (and nothing changes) while paused.
    std::optional<std::pair<Outcome, Record>> on_settled(const hub::Shot& shot, const hub::Shots& shots);
    // Skips the asked club; none when no club is asked.
    std::optional<Record> skip(const hub::Shots& shots);
    // Notes that the shot was taken back; next and done club are cleared when that moves the
    // asked club.
    void taken_back(const MemberKey& key, const hub::Shots& shots);
    // The newest member shot in the hub that is neither excluded nor taken back: what a
    // take-back would remove (it may have no club).
    const hub::Shot* member_shot(const hub::Shots& shots) const;
    // The hub index of a member, when the hub has it.
    std::optional<size_t> index_of(const MemberKey& key, const hub::Shots& shots) const;

private:
    // Where the members stand in the hub's list: found once, then looked up.
    struct Places {
        std::unordered_map<MemberKey, size_t, hub::KeyHash, hub::KeyEq> at;
        size_t scanned = 0;         // hub shots searched for members not yet found
        MemberKey last_scanned;     // the key at scanned − 1, to notice another list
    };
    void locate(const hub::Shots& shots) const;
    bool is_taken_back(const hub::Shot& s) const;
    mutable Places places_;
};

// The unfinished last session of a journal, paused, rebuilt from its records; none when the
// journal has no start or its last session ended.
std::optional<Session> replay(const std::vector<Record>& records);

}  // namespace premium::session
