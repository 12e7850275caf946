/*
 * Runs gapping sessions on a thread of their own and publishes what the interface shows. One
 * thread turns relevant bus events into empty wake-up messages; the session thread restores the
 * Runner from the journal, then alternates a pass over a fresh hub snapshot with waiting for a
 * message or a timeout. Commands go through `execute`, which may hold them until earlier shots
 * settle, and `carry_out`, which applies them. The Runner belongs to the session thread alone;
 * other threads reach only copies of the View and the shared finished list, each behind a mutex.
 */
#include "premium/session/runner.h"

#include <algorithm>
#include <cerrno>
#include <ctime>

#include <fmt/format.h>

#include "core/events/events.h"
#include "core/log/log.h"
#include "core/recorder/recorder.h"
#include "core/state/state.h"
#include "core/thread/thread.h"
#include "core/timetext/timetext.h"
#include "premium/text/texts.h"

namespace premium::session::runner {

namespace events = kestrin::events;
namespace log = kestrin::log;
using Kind = Command::Kind;
using OKind = Outcome::Kind;

namespace {

// The pattern is only known at run time here, so fmt checks it during the call. A placeholder that
// does not match its arguments throws instead of failing to compile.
template <class... A>
void say(std::string_view pattern, A&&... args) {
    log::info(fmt::format(fmt::runtime(pattern), std::forward<A>(args)...));
}

// The words of the last outcome in a progress log line.
std::string outcome_words(const std::optional<Outcome>& last) {
    if (!last) return {};
    switch (last->kind) {
    case OKind::Counted: return fmt::format(fmt::runtime(text::COUNTED_FOR), last->code);
    case OKind::OtherClub: return fmt::format(fmt::runtime(text::OTHER_CLUB), last->code);
    case OKind::NoClub: return std::string(text::NO_CLUB_NOT_COUNTED);
    case OKind::Excluded: return {};
    }
    return {};
}

// Tells whether the last outcome has a carry to show. It names the same two kinds for which
// `advance` sets last_carry_, so a carry left from an earlier shot is not shown beside a shot
// without a club.
bool counting(const std::optional<Outcome>& last) {
    return last && (last->kind == OKind::Counted || last->kind == OKind::OtherClub);
}

}  // namespace

// ---- Helpers ----

Sessions::Sessions() : p_(std::make_shared<Inner>()) { p_->list = std::make_shared<const std::vector<Finished>>(); }

// Only the pointer is copied under the lock. The list behind it is constant, so a caller can keep
// reading its copy while `store` puts a newer one in place.
FinishedList Sessions::list() const {
    std::lock_guard g(p_->mutex);
    return p_->list;
}

// This is const because it changes the shared Inner, not the handle. Every copy of this Sessions
// sees the new list.
void Sessions::store(FinishedList list) const {
    std::lock_guard g(p_->mutex);
    p_->list = std::move(list);
}

// An r10_code of 0 gives 0 whatever gspro_code is. Otherwise the result is gspro_code + 1, so a
// code of 1 gives 2, the one value the runner treats as linked.
uint8_t link_state() {
    auto s = kestrin::state::lock();
    if (s->r10_code == 0) return 0;
    return static_cast<uint8_t>(s->gspro_code + 1);
}

std::string progress_text(const Session& session, const hub::Shots& shots) {
    std::string out;
    for (const ClubRow& row : session.club_rows(shots)) {
        if (!out.empty()) out += ", ";
        out += fmt::format(fmt::runtime(text::PROGRESS_ROW), row.code, row.count, session.n,
                           row.skipped ? text::PROGRESS_SKIPPED : std::string_view());
    }
    return out;
}

std::expected<void, std::string> exclude_shot(std::string_view time, uint32_t shot_number) {
    auto changed = kestrin::recorder::change_shot(time, shot_number,
                                                  kestrin::history::ShotChange{kestrin::history::ShotChange::Exclude{true}});
    if (!changed) return std::unexpected(std::move(changed.error()));
    return {};
}

// The stored shot is excluded first and the session is told only if that worked, so a failure
// leaves the session as it was. The progress text is made beforehand because the log line shows
// the counts before and after.
bool take_back(Session& session, const MemberKey& key, const hub::Shots& shots, const Exclude& exclude) {
    const std::string before = progress_text(session, shots);
    if (!exclude(key.time, key.shot_number)) {
        say(text::NOT_TAKEN_BACK, key.shot_number);
        return false;
    }
    session.taken_back(key, shots);
    say(text::TAKEN_BACK, key.shot_number, before, progress_text(session, shots));
    return true;
}

// ---- Runner ----

Runner Runner::restore(std::expected<std::vector<Record>, files::FileError> read, Exclude exclude) {
    Runner r;
    if (!read) {
        say(text::JOURNAL_UNREADABLE, JOURNAL, read.error().text());
        // This flag is never cleared in the runner, so later successful writes do not hide that
        // the old journal was not read. records_ stays empty, so no session is restored.
        r.read_failed_ = true;
        r.in_memory_ = true;
    } else {
        r.records_ = std::move(*read);
    }
    // The session and the finished list are both derived from the same records. A session still
    // open at the end of the journal continues here.
    r.session_ = replay(r.records_);
    if (r.session_) say(text::BACK_AFTER_RESTART, r.session_->members.size());
    r.finished_ = std::make_shared<const std::vector<Finished>>(session::finished(r.records_));
    r.exclude_ = std::move(exclude);
    return r;
}

// Writes the waiting records oldest first and stops at the first failure, which keeps the file in
// the order of events. It runs on each pass and after each new record, so a failed write is tried
// again.
void Runner::flush_journal() {
    while (!unwritten_.empty()) {
        if (auto written = files::append_jsonl(JOURNAL, unwritten_.front()); !written) {
            // Logged only when the state changes to in-memory, so repeated attempts do not fill
            // the log.
            if (!in_memory_) say(text::JOURNAL_UNWRITABLE, JOURNAL, written.error().text());
            in_memory_ = true;
            return;
        }
        // A record leaves the queue only after its append succeeded.
        unwritten_.erase(unwritten_.begin());
    }
    // Everything is on disk again; a journal that could not be read stays in memory.
    in_memory_ = read_failed_;
}

// The record joins records_ before any write is tried, so the finished list is right even when the
// disk refuses. Only an End rebuilds that list, and it does so as a new object, which is how
// `pass` notices the change.
void Runner::journal(Record record) {
    records_.push_back(record);
    if (std::holds_alternative<End>(record.v))
        finished_ = std::make_shared<const std::vector<Finished>>(session::finished(records_));
    unwritten_.push_back(std::move(record));
    flush_journal();
}

// The index must lie within `shots`. The distances come through the memo, with the current choice
// about GSPro results.
double Runner::carry(const hub::Shots& shots, size_t index) const {
    return memo_.distances(*shots[index].record, use_gspro_results_, index).carry;
}

// The pointer refers into the current finished list. Use it before the next `journal` call, which
// may replace that list.
const Finished* Runner::finished_number(uint32_t number) const {
    for (const Finished& f : *finished_)
        if (f.number == number) return &f;
    return nullptr;
}

// Clearing the report as well forces refresh_report to build a new one, even if its key equals the
// last key.
void Runner::drop_shown() {
    shown_.reset();
    report_.reset();
    empty_finish_ = false;
}

// Needs a running session. The last outcome is cleared only if the shot taken back is the newest
// member; taking back an older one leaves the newer message standing.
void Runner::take_back_now(const hub::Shot& shot, const hub::Shots& shots) {
    const MemberKey key = hub::key_of(*shot.record);
    const bool ok = take_back(*session_, key, shots, exclude_);
    take_back_failed_ = !ok;
    if (ok && !session_->members.empty() && session_->members.back() == key) last_.reset();
}

// The order of the steps matters: stale waits go first, then settled shots are taken from the
// cursor on, a lost link pauses the session, the records are journalled, and only then do held
// commands run. A held FINISH therefore finds the earlier shots already counted and written.
void Runner::advance(const hub::Snapshot& snap, uint8_t link, kestrin::clock::Instant now) {
    link_ = link;
    const hub::Shots& shots = snap.shots;
    if (!session_) {
        pending_take_back_.reset();
        held_.reset();
        return;
    }
    Session& s = *session_;
    // The wait is kept as an index, so it means nothing once the hub's list has become too short
    // to contain it.
    if (pending_take_back_ && *pending_take_back_ >= shots.size()) {
        pending_take_back_.reset();
        say(text::WAIT_DROPPED_GONE);
    }
    // Taken-back shots the hub now shows excluded leave the list.
    std::vector<MemberKey> shown_excluded;
    // A key stays only while the hub has the shot and still shows it as not excluded; a shot the
    // hub no longer has leaves too. Logging waits until after the erase, so the progress text does
    // not read the list while it is being changed.
    std::erase_if(s.taken_back_keys, [&](const MemberKey& k) {
        const auto i = s.index_of(k, shots);
        if (i && !shots[*i].record->excluded) return false;
        shown_excluded.push_back(k);
        return true;
    });
    for (const MemberKey& k : shown_excluded) say(text::SHOWN_EXCLUDED, k.shot_number, progress_text(s, shots));

    // Behind a held PAUSE or FINISH only the shots hit before it are taken.
    const size_t end = held_ ? std::min(held_->until, shots.size()) : shots.size();
    std::vector<Record> collected;
    // Stops at the first unsettled shot, even if later ones have settled, so shots are taken
    // strictly in order. With the cursor at 5, shots 5 and 6 settled and 7 not, two are taken and
    // 7 waits for a later pass.
    while (!s.paused && s.cursor < end && shots[s.cursor].settled) {
        // The index is kept because on_settled moves the cursor, and the carry below belongs to
        // the shot just taken.
        const size_t at = s.cursor;
        auto taken = s.on_settled(shots[at], shots);
        if (!taken) break;
        auto& [outcome, record] = *taken;
        collected.push_back(std::move(record));
        take_back_failed_ = false;
        if (outcome.kind == OKind::Counted || outcome.kind == OKind::OtherClub) last_carry_ = carry(shots, at);
        // An excluded shot leaves the previous message in place.
        if (outcome.kind != OKind::Excluded) last_ = outcome;
        say(text::OUTCOME, outcome_words(last_), progress_text(s, shots));
        // A take-back waiting for shot 7 goes ahead once the cursor reaches 8.
        if (pending_take_back_ && s.cursor > *pending_take_back_) {
            const size_t i = *pending_take_back_;
            pending_take_back_.reset();
            const hub::Shot* m = s.member_shot(shots);
            // The session's current member must be the very shot that was waited for, and it must
            // have a club. If that shot was not counted, going on would take back an older shot
            // instead.
            if (i >= shots.size() || !m || !m->record->club_code || !hub::has_key(*m->record, hub::key_of(*shots[i].record)))
                say(text::WAITED_NOT_COUNTED);
            else
                take_back_now(*m, shots);
        }
    }
    // A held command pauses or ends the session itself once the shots hit before it are in; the
    // launch monitor lost meanwhile (its last ball still waiting) does not cut them off.
    if (!s.paused && link != 2 && !held_) {
        s.paused = true;
        // The pause joins the collected records behind the members, so on replay the shots come
        // before the pause.
        collected.push_back(Record{Pause{s.id}});
        say(text::PAUSED_LINK_LOST);
        if (pending_take_back_) {
            pending_take_back_.reset();
            say(text::WAIT_DROPPED_PAUSED);
        }
    }
    for (Record& r : collected) journal(std::move(r));

    // The held commands go on once the shots they wait for are in. Past the settle delay every
    // shot hit before them has settled, so the bound only ends a wait for a shot the hub would
    // never settle.
    if (!held_) return;
    // With the bound at 12 and the cursor at 10, two shots are outstanding. Until the deadline the
    // commands wait; after it they run without those two.
    const size_t left = s.cursor >= held_->until ? 0 : held_->until - s.cursor;
    if (left > 0 && now < held_->deadline) return;
    if (left > 0) say(text::HELD_UNSETTLED, left);
    release_held(snap, link);
}

// The hold is cleared before the commands run, and they go straight to carry_out. Through
// `execute`, a second PAUSE or FINISH in the list could be held all over again.
void Runner::release_held(const hub::Snapshot& snap, uint8_t link) {
    if (!held_) return;
    const std::vector<Command> commands = std::move(held_->commands);
    held_.reset();
    for (const Command& c : commands) carry_out(c, snap, link);
}

// Builds the comparison report for the finished session on show, or keeps the existing one if
// nothing it depends on has changed.
void Runner::refresh_report(const hub::Snapshot& snap) {
    if (!shown_) return;
    const Finished* shown = finished_number(shown_->number);
    if (!shown) {
        drop_shown();
        return;
    }
    const Finished* partner = nullptr;
    // A chosen partner is looked up by number. Otherwise the partner is the highest number below
    // the one shown: with sessions 1, 2 and 4, showing 4 compares it with 2. If there is none, the
    // report stands alone.
    if (shown_->partner == Partner::Chosen) {
        partner = finished_number(shown_->chosen);
    } else {
        for (const Finished& f : *finished_)
            if (f.number < shown->number && (!partner || f.number > partner->number)) partner = &f;
    }
    // The key holds what the report is built from: the hub's version, both session numbers and the
    // choice of results. A change in one of them causes a rebuild.
    const ReportKey key{snap.version, shown->number, use_gspro_results_,
                        partner ? std::optional<uint32_t>(partner->number) : std::nullopt};
    if (report_ && key == report_key_) return;
    std::optional<Finished> earlier = partner ? std::optional<Finished>(*partner) : std::nullopt;
    auto rows = compare::of(snap.shots, *shown, earlier, use_gspro_results_, memo_);
    // The report holds its own copies of both sessions, so views that share it stay valid after
    // the finished list is replaced.
    report_ = std::make_shared<const Report>(Report{*shown, std::move(rows), std::move(earlier)});
    report_key_ = key;
}

// Builds a complete copy of what the interface needs, without changing the session, so that `pass`
// can compare it with the last one published.
View Runner::view(const hub::Snapshot& snap) const {
    View v;
    v.last = last_;
    v.last_carry = counting(last_) ? last_carry_ : std::nullopt;
    v.in_memory = in_memory_;
    v.empty_finish = empty_finish_;
    v.link = link_;
    v.linked = link_ == 2;
    v.loaded = snap.loaded;
    v.report = report_;
    if (!session_) return v;
    const Session& s = *session_;
    SessionView sv;
    sv.n = s.n;
    sv.paused = s.paused;
    sv.take_back_failed = take_back_failed_;
    // The counts, shots and clubs come from the hub's shots, which before the load are none of
    // the history: a restored session would read as nothing counted yet.
    if (!snap.loaded) {
        v.session = std::move(sv);
        return v;
    }
    const hub::Shots& shots = snap.shots;
    sv.rows = s.club_rows(shots);
    // Walks the members from newest to oldest until four are found. A member the hub no longer has
    // is passed over without using up a place.
    for (auto it = s.members.rbegin(); it != s.members.rend() && sv.last_shots.size() < 4; ++it) {
        const auto i = s.index_of(*it, shots);
        if (!i) continue;
        const auto& r = *shots[*i].record;
        LastShot ls{r.club_code, carry(shots, *i), r.shot_number, false, false};
        // A shot just taken back is struck at once, before the hub shows it as excluded.
        ls.struck = r.excluded || std::find(s.taken_back_keys.begin(), s.taken_back_keys.end(), *it) != s.taken_back_keys.end();
        // If a club was asked for at that shot, a different club counts as the other one: I7 asked
        // and I6 hit gives true. If none was asked, only a club outside the session's list does. A
        // shot without a club is never marked.
        if (auto asked = s.asked_at.find(*it); asked != s.asked_at.end() && r.club_code) {
            const auto& codes = s.codes;
            ls.other_club = asked->second ? *r.club_code != *asked->second
                                          : std::find(codes.begin(), codes.end(), *r.club_code) == codes.end();
        }
        sv.last_shots.push_back(std::move(ls));
    }
    for (const CountedShot& c : s.counted(shots)) sv.carries[std::string(c.code)].push_back(carry(shots, c.index));
    sv.asked = s.asked(shots);
    sv.next_club = s.next_club;
    sv.done_club = s.done_club;
    const hub::Shot* member = s.member_shot(shots);
    // Held commands have not changed the session yet, so the view reports them separately as
    // pausing or finishing.
    if (held_)
        for (const Command& c : held_->commands) {
            sv.pausing = sv.pausing || c.kind == Kind::Pause;
            sv.finishing = sv.finishing || c.kind == Kind::Finish;
        }
    // The order of the cases decides: a waiting take-back comes before everything else. READY also
    // covers a shot that has not settled, because the command then waits for it. NoClub means
    // there is a member but no club to take it back from.
    if (pending_take_back_) sv.take_back = TakeBackState::Waiting;
    else if (member && member->record->club_code) sv.take_back = TakeBackState::Ready;
    else if (!s.paused && shots.size() > s.cursor) sv.take_back = TakeBackState::Ready;
    else if (member) sv.take_back = TakeBackState::NoClub;
    else sv.take_back = TakeBackState::None;
    v.session = std::move(sv);
    return v;
}

// Decides whether a command runs now or waits. Once one is held, all later ones join the same
// queue, so a RESUME sent after a held PAUSE cannot overtake it.
void Runner::execute(const Command& c, const hub::Snapshot& snap, uint8_t link, kestrin::clock::Instant now) {
    link_ = link;
    // Commands keep their order: one sent while others are held waits behind them.
    if (held_) {
        held_->commands.push_back(c);
        return;
    }
    // A shot hit before PAUSE or FINISH still counts once it settles; the shots hit after the
    // press never do.
    if ((c.kind == Kind::Pause || c.kind == Kind::Finish) && snap.loaded && session_ && !session_->paused &&
        snap.shots.size() > session_->cursor) {
        // The bound is the number of shots at the press. With the cursor at 10 and 12 shots, shots
        // 10 and 11 may still count, while one arriving later gets index 12 and is left out.
        held_ = Held{{c}, snap.shots.size(), now + settle_delay_};
        say(c.kind == Kind::Pause ? text::PAUSE_WAITS : text::FINISH_WAITS);
        return;
    }
    carry_out(c, snap, link);
}

void Runner::carry_out(const Command& c, const hub::Snapshot& snap, uint8_t link) {
    link_ = link;
    const hub::Shots& shots = snap.shots;
    // These four work with the hub's shots, which are not there before the history has loaded, so
    // they are dropped rather than queued. PAUSE and FINISH need only the session itself.
    if (!snap.loaded && (c.kind == Kind::Start || c.kind == Kind::SkipClub || c.kind == Kind::Resume ||
                         c.kind == Kind::TakeBack))
        return;
    switch (c.kind) {
    case Kind::Start: {
        // A running session is never replaced; it has to be finished first.
        if (session_ || c.codes.empty()) return;
        auto [session, record] = Session::start(kestrin::timetext::rfc3339_now(), c.n, c.codes, shots.size());
        say(text::STARTED, session.n, session.codes.size());
        session_ = std::move(session);
        last_.reset();
        pending_take_back_.reset();
        take_back_failed_ = false;
        drop_shown();
        journal(std::move(record));
        return;
    }
    case Kind::SkipClub: {
        if (!session_) return;
        auto record = session_->skip(shots);
        if (!record) return;
        say(text::SKIPPED, std::get<Skip>(record->v).code);
        last_.reset();
        journal(std::move(*record));
        return;
    }
    case Kind::Pause:
        if (!session_ || session_->paused) return;
        session_->paused = true;
        say(text::PAUSED);
        // A paused session takes no more shots, so a take-back waiting for one to settle would
        // never be carried out.
        if (pending_take_back_) {
            pending_take_back_.reset();
            say(text::WAIT_DROPPED_PAUSED);
        }
        journal(Record{Pause{session_->id}});
        return;
    case Kind::Resume:
        if (link != 2 || !session_ || !session_->paused) return;
        session_->paused = false;
        // Moving the cursor to the end leaves out everything hit during the pause: with the cursor
        // at 10 and 14 shots, counting goes on from 14.
        session_->cursor = shots.size();
        say(text::RESUMED);
        last_.reset();
        journal(Record{Resume{session_->id}});
        return;
    case Kind::Finish: {
        if (!session_) return;
        // The session is moved out first, because the steps below still need its id and members
        // after session_ has been emptied.
        Session ended = std::move(*session_);
        session_.reset();
        pending_take_back_.reset();
        held_.reset();
        take_back_failed_ = false;
        say(text::FINISHED, ended.members.size());
        last_.reset();
        // This must come before the check of finished_ below, since journalling the End is what
        // rebuilds that list.
        journal(Record{End{ended.id}});
        // This also sets empty_finish_ to false, so the assignment of that flag has to follow it.
        drop_shown();
        empty_finish_ = ended.members.empty();
        // The report opens only if the rebuilt list has this session at its front.
        if (!ended.members.empty() && !finished_->empty() && finished_->front().id == ended.id)
            shown_ = Shown{finished_->front().number, Partner::Previous, 0};
        return;
    }
    case Kind::Show:
        // A finished session cannot be opened while another one runs, and an unknown number
        // changes nothing.
        if (session_ || !finished_number(c.number)) return;
        drop_shown();
        shown_ = Shown{c.number, Partner::Previous, 0};
        return;
    case Kind::CompareWith:
        // A session is not compared with itself. The report on show stays until refresh_report
        // sees the new partner in the key.
        if (!shown_ || c.number == shown_->number || !finished_number(c.number)) return;
        shown_->partner = Partner::Chosen;
        shown_->chosen = c.number;
        return;
    case Kind::Back: drop_shown(); return;
    case Kind::TakeBack: {
        if (!session_ || pending_take_back_) return;
        // While shots are still outstanding, the command aims at the newest one: with 12 shots it
        // waits for index 11. `advance` completes it, or drops it if that shot is not counted.
        if (!session_->paused && shots.size() > session_->cursor) {
            pending_take_back_ = shots.size() - 1;
            say(text::TAKE_BACK_WAITS);
            return;
        }
        const hub::Shot* m = session_->member_shot(shots);
        if (!m || !m->record->club_code) return;
        take_back_now(*m, shots);
        return;
    }
    }
}

// ---- Threads ----

struct Watch::Shared {
    // Each mutex guards the member declared after it. The session thread never holds both at once.
    std::mutex view_mutex;
    View view;
    std::mutex repaint_mutex;
    Repaint repaint;
};

// Returns a copy, so the caller can read it without a lock while the session thread publishes the
// next one.
View Watch::view() const {
    std::lock_guard g(p_->view_mutex);
    return p_->view;
}

// The first callback stays and later ones are ignored, so this can be called every frame.
void Watch::repaint_with(Repaint repaint) const {
    std::lock_guard g(p_->repaint_mutex);
    if (!p_->repaint) p_->repaint = std::move(repaint);
}

// Its lifetime also tells the session thread when to end. The event thread holds a sender of its
// own, so the channel alone would not close when the last Training handle goes.
struct Training::Control {
    std::mutex mutex;
    kestrin::channel::Sender<Message> sender;
};

namespace {

// The messages carry no command; they only wake the session thread, which then reads everything
// from a snapshot. Test shots and events of other types are left out.
void forward_events(kestrin::channel::Receiver<events::Event> bus, kestrin::channel::Sender<Message> to_runner,
                    const std::stop_token& stop) {
    while (auto event = bus.recv(stop)) {
        const bool relevant = std::visit(
            [](const auto& e) {
                using E = std::decay_t<decltype(e)>;
                if constexpr (std::is_same_v<E, events::ShotRecorded>) return !e.test;
                else
                    return std::is_same_v<E, events::ShotChanged> || std::is_same_v<E, events::SimResult> ||
                           std::is_same_v<E, events::R10Status> || std::is_same_v<E, events::GsproStatus>;
            },
            *event);
        if (relevant && !to_runner.send(Message{})) return;
    }
}

// One pass over a fresh snapshot: advance, report, view; stores and announces what changed.
void pass(Runner& runner, const hub::Hub& hub, const Options& options, Watch::Shared& shared, const Sessions& sessions,
          FinishedList& stored) {
    // Read before the snapshot, which settles every shot due by then: a held command's bound
    // never passes a shot the snapshot still shows waiting.
    const kestrin::clock::Instant now = hub.clock().now();
    const auto snap = hub.snapshot();
    const uint8_t link = options.link();
    runner.set_use_gspro_results(hub.use_gspro_results());
    // Retries records that could not be written earlier, even when nothing new has happened.
    runner.flush_journal();
    if (snap->loaded) runner.advance(*snap, link, now);
    // The choice is read again, so the report and view use its latest value even if it changed
    // during the advance.
    runner.set_use_gspro_results(hub.use_gspro_results());
    if (snap->loaded) runner.refresh_report(*snap);
    View view = runner.view(*snap);
    // Before the history has loaded, `advance` does not run and the runner's own link value may be
    // old, so the view gets the current one here.
    if (!snap->loaded) view.link = link, view.linked = link == 2;
    bool changed = false;
    // Compares pointers, not contents. The restored list is an object of its own, so the first
    // pass always hands it to Sessions.
    if (runner.finished() != stored) {
        stored = runner.finished();
        sessions.store(stored);
        changed = true;
    }
    {
        std::lock_guard g(shared.view_mutex);
        if (!(shared.view == view)) {
            shared.view = std::move(view);
            changed = true;
        }
    }
    if (!changed) return;
    // The callback is copied under its lock and called after the lock is released, so it may
    // itself read the view without a deadlock.
    Repaint repaint;
    {
        std::lock_guard g(shared.repaint_mutex);
        repaint = shared.repaint;
    }
    if (repaint) repaint();
}

void session_thread(kestrin::channel::Receiver<Message> rx, hub::Hub hub, std::shared_ptr<Watch::Shared> shared,
                    Sessions sessions, Options options, std::weak_ptr<void> alive, const std::stop_token& stop) {
    auto journal = files::read_jsonl<Record>(JOURNAL, stop);
    // The program ended while the journal was read: there is no runner yet to hand anything to.
    if (!journal && journal.error().kind == files::FileError::Kind::Io && journal.error().err == ECANCELED) return;
    Runner runner = Runner::restore(std::move(journal), options.exclude);
    runner.set_settle_delay(hub.settle_delay());
    FinishedList stored = sessions.list();
    const auto& clk = kestrin::clock::system();
    for (;;) {
        // A pass comes before the first wait and after each message, so the effect of a command is
        // published before the thread waits again.
        pass(runner, hub, options, *shared, sessions, stored);
        kestrin::channel::RecvStatus status{};
        // The timeout matters as well as the messages: deadlines of held commands and unwritten
        // records are looked at even if no event arrives.
        auto message = rx.recv_until(clk, clk.now() + options.pass_every, &status, stop);
        const auto execute = [&](const Message& m) {
            if (!m.command) return;
            // A fresh snapshot is taken for each command, so that shots which arrived since the
            // last pass lie within the bound of a held PAUSE or FINISH.
            const auto snap = hub.snapshot();
            // After the snapshot: the bound of a command held now starts no earlier than the
            // arrival of the newest shot it waits for.
            const kestrin::clock::Instant now = hub.clock().now();
            runner.set_use_gspro_results(hub.use_gspro_results());
            runner.execute(*m.command, *snap, options.link(), now);
        };
        // Every handle that could send a command is gone, or the program ends. The commands sent
        // before still run and are journalled, held ones too, with the shots settled by now: a
        // FINISH clicked just before quitting must not come back as a paused session.
        if (status == kestrin::channel::RecvStatus::Disconnected || alive.expired() || stop.stop_requested()) {
            // The message in hand is older than those in the queue, so it goes first.
            if (message) execute(*message);
            while (auto queued = rx.try_recv()) execute(*queued);
            const auto snap = hub.snapshot();
            const uint8_t link = options.link();
            // This may already release the held commands; release_held then finds nothing to do.
            // If shots are still unsettled, it carries the commands out without waiting for the
            // deadline.
            if (snap->loaded) runner.advance(*snap, link, hub.clock().now());
            runner.release_held(*snap, link);
            return;
        }
        if (message) execute(*message);
    }
}

}  // namespace

Training Training::start(hub::Hub hub, Sessions finished, Options options) {
    auto bus = events::subscribe();
    auto [tx, rx] = kestrin::channel::unbounded<Message>();
    // A thread that fails to start is logged and `start` goes on. Without the event thread, passes
    // still come from commands and the timeout.
    if (auto failed = kestrin::thread::try_spawn("premium-session-events",
                                                 [bus = std::move(bus), to_runner = tx](std::stop_token stop) mutable {
                                                     forward_events(std::move(bus), to_runner, stop);
                                                 }))
        say(text::EVENT_THREAD_FAILED, *failed);
    Training t;
    t.watch_.p_ = std::make_shared<Watch::Shared>();
    t.finished_ = finished;
    t.control_ = std::make_shared<Control>();
    t.control_->sender = std::move(tx);
    // The reference is weak so that the session thread does not itself keep Control alive. It
    // expires with the last Training handle.
    std::weak_ptr<void> alive = t.control_;
    if (auto failed = kestrin::thread::try_spawn("premium-session", [rx = std::move(rx), hub, shared = t.watch_.p_, finished,
                                                                   options, alive](std::stop_token stop) mutable {
            session_thread(std::move(rx), std::move(hub), std::move(shared), std::move(finished), std::move(options),
                           std::move(alive), stop);
        }))
        say(text::SESSION_THREAD_FAILED, *failed);
    return t;
}

// Only queues the command. Its effect shows up in a later view, once the session thread has
// carried it out.
void Training::send(Command command) const {
    std::lock_guard g(control_->mutex);
    control_->sender.send(Message{std::move(command)});
}

View Training::view() const { return watch_.view(); }
FinishedList Training::sessions() const { return finished_.list(); }
void Training::repaint_with(Repaint repaint) const { watch_.repaint_with(std::move(repaint)); }
Watch Training::watch() const { return watch_; }

}  // namespace premium::session::runner
