#pragma once
// The session runner: owns the one live gapping session and everything around it. It feeds the
// session the hub's settled shots in hub order, executes the training page's commands (PAUSE and
// FINISH once the shots hit before them have settled), pauses when the launch monitor or the
// simulator is lost, takes shots back by excluding them in the shot history (through the
// recorder), journals every record to "gapping-sessions.jsonl",
// restores an unfinished session after a restart (paused), keeps the list of finished sessions,
// builds the comparison report of a shown session, and publishes a View for the training page
// and the gapping-session overlay.
//
// Threads: "premium-session-events" turns relevant bus events into wake-ups; "premium-session"
// makes a pass at least every `pass_every` (250 ms), on every wake-up and after every command.
// The interface talks to it only through Training (commands, view, finished list) and Watch
// (view); it asks for a repaint after it has stored a changed view. A journal record that could
// not be written is kept and appended, in order, before the next one (and retried every pass),
// so nothing is lost while the disk recovers.
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/channel/channel.h"
#include "premium/compare/compare.h"
#include "premium/files/files.h"
#include "premium/gapping/gapping.h"
#include "premium/hub/hub.h"
#include "premium/session/finished.h"
#include "premium/session/session.h"

namespace premium::session::runner {

// What the training page asks of the runner.
struct Command {
    enum class Kind : uint8_t { Start, SkipClub, Pause, Resume, Finish, Show, CompareWith, Back, TakeBack };
    Kind kind = Kind::Back;
    std::vector<std::string> codes;  // Start: the bag's codes in bag order
    uint32_t n = 0;                  // Start: shots per club
    uint32_t number = 0;             // Show, CompareWith: a finished session's number
    bool operator==(const Command&) const = default;

    static Command start(std::vector<std::string> codes, uint32_t n) { return {Kind::Start, std::move(codes), n, 0}; }
    static Command of(Kind kind, uint32_t number = 0) { return {kind, {}, 0, number}; }
};
// What the runner's channel carries: a command, or (none) a wake-up sent when something relevant
// happened on the event bus.
struct Message {
    std::optional<Command> command;
};

enum class TakeBackState : uint8_t {
    None = 0,     // nothing to take back
    Ready = 1,    // a counted shot can be taken back, or a newer shot would be waited for
    Waiting = 2,  // a take-back waits for a shot to settle
    NoClub = 3,   // the last member shot has no club: nothing can be taken back
};

struct LastShot {
    std::optional<std::string> club;
    double carry = 0;  // metres
    uint32_t shot_number = 0;
    bool struck = false;      // excluded or taken back
    bool other_club = false;  // not the club asked when it settled (outside the bag when none was)
    bool operator==(const LastShot&) const = default;
};

struct SessionView {
    std::vector<ClubRow> rows;
    std::vector<LastShot> last_shots;  // newest first, at most 4
    std::optional<std::string> asked;
    std::optional<std::string> next_club;
    std::optional<std::string> done_club;
    std::map<std::string, std::vector<double>> carries;  // per club, counted shots in hub order, metres
    uint32_t n = 0;
    bool paused = false;
    bool take_back_failed = false;
    TakeBackState take_back = TakeBackState::None;
    // PAUSE or FINISH was pressed while a shot hit before it had not settled: the session takes
    // the shots hit before the press as they settle, then pauses or ends.
    bool pausing = false;
    bool finishing = false;
    bool operator==(const SessionView&) const = default;
};

// The shown result of a finished session; immutable once built.
struct Report {
    Finished session;
    std::vector<compare::Row> rows;
    std::optional<Finished> earlier;
    bool operator==(const Report&) const = default;
};

struct View {
    std::optional<double> last_carry;  // metres; only while `last` is Counted or OtherClub
    std::optional<Outcome> last;       // Counted, OtherClub or NoClub
    // The running session. Before the hub has the stored history (`loaded` false) it holds only
    // what the session itself knows (n, paused, the failed take-back): no rows, shots, carries
    // or clubs, which the shots not yet loaded would give as nothing counted.
    std::optional<SessionView> session;
    std::shared_ptr<const Report> report;
    bool loaded = false;  // the hub has the stored history
    bool in_memory = false;
    bool linked = false;
    bool empty_finish = false;
    uint8_t link = 2;  // 0 launch monitor not connected, 1 simulator not connected, 2 both
    bool operator==(const View&) const = default;  // the report by identity
};

using FinishedList = std::shared_ptr<const std::vector<Finished>>;
// Asks the interface to draw again; called from the session thread (glfwPostEmptyEvent or the
// window layer's repaint request).
using Repaint = std::function<void()>;

// The shared finished list, made by the module entry and handed to the bag tile and the runner.
class Sessions {
public:
    Sessions();
    FinishedList list() const;
    void store(FinishedList list) const;

private:
    struct Inner {
        std::mutex mutex;
        FinishedList list;
    };
    std::shared_ptr<Inner> p_;
};

// 0 when the launch monitor is searching or lost, else the simulator link's code plus 1.
uint8_t link_state();
// "DR 3/10, W3 0/10 skipped, I7 10/10".
std::string progress_text(const Session& session, const hub::Shots& shots);
// Excludes the shot in the shot history through the recorder.
std::expected<void, std::string> exclude_shot(std::string_view time, uint32_t shot_number);

using Exclude = std::function<std::expected<void, std::string>(std::string_view time, uint32_t shot_number)>;

// Excludes the shot and notes the take-back in the session, logging before and after.
bool take_back(Session& session, const MemberKey& key, const hub::Shots& shots, const Exclude& exclude);

struct Options {
    std::chrono::milliseconds pass_every{250};
    Exclude exclude = exclude_shot;
    std::function<uint8_t()> link = link_state;
};

// The runner's own state, private to the session thread; public for the thread body and tests.
class Runner {
public:
    // From the journal as read: a read error starts in memory with no records.
    static Runner restore(std::expected<std::vector<Record>, files::FileError> read, Exclude exclude = exclude_shot);

    // Pass step: takes the settled shots into the session, pauses on a lost link, journals, and
    // carries out the held commands once what they wait for is in (or at `now` past their bound).
    void advance(const hub::Snapshot& snap, uint8_t link, kestrin::clock::Instant now);
    // Pass step: rebuilds the shown report when its key changed.
    void refresh_report(const hub::Snapshot& snap);
    // Pass step: the view for this snapshot (of a session, only what it knows before the load).
    View view(const hub::Snapshot& snap) const;
    // One command with a fresh snapshot and link state, read at `now`. PAUSE and FINISH pressed
    // while shots hit before them are not yet in the session are held, with every command after
    // them, until those shots are taken as they settle (or the settle delay has passed).
    void execute(const Command& command, const hub::Snapshot& snap, uint8_t link, kestrin::clock::Instant now);
    // Carries out the held commands now, whatever they wait for (the program ends).
    void release_held(const hub::Snapshot& snap, uint8_t link);
    // Appends the record to `records` and the journal, after any earlier record not yet written.
    void journal(Record record);
    // Writes the records not yet written, in order, until one fails.
    void flush_journal();

    void set_use_gspro_results(bool on) { use_gspro_results_ = on; }
    // The hub's settle delay: the longest a held command waits for the shots hit before it.
    void set_settle_delay(kestrin::clock::Duration delay) { settle_delay_ = delay; }
    const FinishedList& finished() const { return finished_; }
    const std::vector<Record>& records() const { return records_; }
    const std::optional<Session>& session() const { return session_; }
    size_t unwritten() const { return unwritten_.size(); }

private:
    enum class Partner : uint8_t { Previous, Chosen };
    struct Shown {
        uint32_t number = 0;
        Partner partner = Partner::Previous;
        uint32_t chosen = 0;
    };
    struct ReportKey {
        uint64_t version = 0;
        uint32_t number = 0;
        bool use = false;
        std::optional<uint32_t> partner;
        bool operator==(const ReportKey&) const = default;
    };
    // Commands held behind a PAUSE or FINISH: they wait until the session has taken every hub
    // shot below `until` (the shots hit before the press), is paused, or `deadline` has passed.
    struct Held {
        std::vector<Command> commands;
        size_t until = 0;
        kestrin::clock::Instant deadline{};
    };
    void carry_out(const Command& command, const hub::Snapshot& snap, uint8_t link);
    double carry(const hub::Shots& shots, size_t index) const;
    const Finished* finished_number(uint32_t number) const;
    void drop_shown();
    void take_back_now(const hub::Shot& shot, const hub::Shots& shots);

    std::vector<Record> records_;
    std::vector<Record> unwritten_;
    std::optional<Session> session_;
    FinishedList finished_;
    std::optional<Outcome> last_;
    std::optional<double> last_carry_;
    std::optional<size_t> pending_take_back_;
    std::optional<Held> held_;
    kestrin::clock::Duration settle_delay_ = hub::SETTLE_DELAY;
    bool take_back_failed_ = false;
    std::optional<Shown> shown_;
    std::shared_ptr<const Report> report_;
    ReportKey report_key_;
    bool read_failed_ = false;
    bool in_memory_ = false;
    bool empty_finish_ = false;
    uint8_t link_ = 2;
    bool use_gspro_results_ = true;
    Exclude exclude_;
    mutable gapping::Memo memo_;
};

// What the gapping-session overlay reads.
class Watch {
public:
    View view() const;
    // Keeps the first repaint function it is given.
    void repaint_with(Repaint repaint) const;

    // The view and repaint slot shared with the session thread.
    struct Shared;

private:
    friend class Training;
    std::shared_ptr<Shared> p_;
};

// What the training page holds.
class Training {
public:
    // Subscribes to the bus, starts "premium-session-events" and "premium-session".
    static Training start(hub::Hub hub, Sessions finished, Options options = {});

    // Dropped silently when the session thread is gone.
    void send(Command command) const;
    View view() const;
    FinishedList sessions() const;
    void repaint_with(Repaint repaint) const;
    Watch watch() const;

private:
    struct Control;
    Watch watch_;
    Sessions finished_;
    std::shared_ptr<Control> control_;  // the sending end; the session thread ends with the last handle
};

}  // namespace premium::session::runner
