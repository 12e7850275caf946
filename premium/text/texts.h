/*
 * Holds the wording of the training features as compile-time string views, with no logic or state,
 * so that code needing a text shares one byte-exact copy. Log lines carry positional placeholders,
 * while most interface texts carry named ones such as {club} and double as translation keys. A key
 * has to be looked up before it is filled, because translate_de compares whole texts byte for byte
 * and a filled one matches no entry. Rewording a key that german.cpp lists therefore means
 * changing its row there as well. Identifiers such as PAGE_ID are returned untranslated, whereas
 * PAGE_LABEL goes through tr.
 */
#pragma once
// The training features' byte-exact texts: log lines and the fixed words they are built from.
// Log lines begin with "Premium: " or "Gapping session: ". Placeholders "{}" are filled with fmt.
#include <string_view>

namespace premium::text {

// ---- Training files ----
inline constexpr std::string_view NO_DATA_FOLDER = "no data folder";
inline constexpr std::string_view BAD_MODULE_NAME = "bad module name";
// A bare reason without prefix or capital, so it can stand inside a longer line's brackets.
inline constexpr std::string_view NOT_JSON = "not JSON";
inline constexpr std::string_view CORRUPT_JSON =
    "Premium: {0}.json can't be read (line {1}, column {2}), kept as {0}.json.bad; using the defaults";
inline constexpr std::string_view SKIPPED_LINES =
    "Premium: {0}.jsonl: {1} line(s) can't be read, skipped and left in the file";

// ---- Shot hub start-up ----
// Logged as a warning (after kestrin::text::WARN).
inline constexpr std::string_view HUB_NOT_STARTED = "The shot hub could not be started: {}";

// ---- Session runner ----
inline constexpr std::string_view JOURNAL = "gapping-sessions";
inline constexpr std::string_view EVENT_THREAD_FAILED =
    "Premium: the Gapping session's event thread could not be started: {}";
inline constexpr std::string_view SESSION_THREAD_FAILED = "Premium: the Gapping session's thread could not be started: {}";
// The first value is a base name without extension, as in JOURNAL, and the second the reason; both
// are text, so swapping them would still compile.
inline constexpr std::string_view JOURNAL_UNREADABLE = "Premium: {}.jsonl can't be read ({}); a session runs in memory";
inline constexpr std::string_view JOURNAL_UNWRITABLE = "Premium: {}.jsonl can't be written ({}); the session runs in memory";
inline constexpr std::string_view BACK_AFTER_RESTART = "Gapping session: back after the restart, paused, {} shots";
inline constexpr std::string_view TAKEN_BACK = "Gapping session: shot #{} taken back; before: {}; after: {}";
inline constexpr std::string_view NOT_TAKEN_BACK = "Gapping session: shot #{} couldn't be taken back";
inline constexpr std::string_view WAIT_DROPPED_GONE = "Gapping session: the waiting take-back is dropped, its shot is gone";
inline constexpr std::string_view SHOWN_EXCLUDED = "Gapping session: shot #{} shown excluded; {}";
// Takes two finished pieces of text. fmt doesn't parse inserted values again, so a piece such as
// COUNTED_FOR must be filled beforehand: "7i" gives "counted for 7i", which then goes in here.
inline constexpr std::string_view OUTCOME = "Gapping session: {}; {}";
inline constexpr std::string_view COUNTED_FOR = "counted for {}";
// One value fills both places, because a shot counts for the club it carries and not for the one
// the session asked for.
inline constexpr std::string_view OTHER_CLUB = "GSPro had {0}: counted for {0}";
inline constexpr std::string_view NO_CLUB_NOT_COUNTED = "no club, not counted";
inline constexpr std::string_view WAITED_NOT_COUNTED =
    "Gapping session: the shot waited for doesn't count; nothing taken back";
inline constexpr std::string_view PAUSED_LINK_LOST = "Gapping session: paused, the R10 or GSPro is lost";
inline constexpr std::string_view WAIT_DROPPED_PAUSED = "Gapping session: the waiting take-back is dropped, the session paused";
// Shots per club come first, then the number of clubs. Both are numbers, so a swapped pair would
// compile and log a wrong line.
inline constexpr std::string_view STARTED = "Gapping session: started, {} shots per club, {} clubs";
inline constexpr std::string_view SKIPPED = "Gapping session: {} skipped";
inline constexpr std::string_view PAUSED = "Gapping session: paused";
inline constexpr std::string_view RESUMED = "Gapping session: resumed";
inline constexpr std::string_view FINISHED = "Gapping session: finished, {} shots";
inline constexpr std::string_view TAKE_BACK_WAITS = "Gapping session: take-back waits for the shot to settle";
inline constexpr std::string_view PAUSE_WAITS = "Gapping session: pause waits for the shot to settle";
inline constexpr std::string_view FINISH_WAITS = "Gapping session: finish waits for the shot to settle";
inline constexpr std::string_view HELD_UNSETTLED = "Gapping session: no longer waiting; shots left out unsettled: {}";
// The last placeholder has no space before it, so it can take an empty text or PROGRESS_SKIPPED:
// "7i 3/10" or "7i 3/10 skipped".
inline constexpr std::string_view PROGRESS_ROW = "{} {}/{}{}";
// The leading space is the separator that PROGRESS_ROW leaves out; SKIPPED_WORD is the same word
// without it, for use on its own.
inline constexpr std::string_view PROGRESS_SKIPPED = " skipped";

// ---- Comparison phrases (English keys of the translation catalogue) ----
inline constexpr std::string_view LONGER = "{n} {unit} longer";
// The direction is in the words, so {n} has to be a magnitude: a difference of -5 is "5 yd
// shorter", and passing the sign on would give "-5 yd shorter". The same holds for LONGER,
// MORE_LEFT and MORE_RIGHT.
inline constexpr std::string_view SHORTER = "{n} {unit} shorter";
inline constexpr std::string_view SAME_CARRY = "same carry";
inline constexpr std::string_view TIGHTER = "tighter";
inline constexpr std::string_view WIDER = "wider";
inline constexpr std::string_view MORE_LEFT = "{n} {unit} more left";
inline constexpr std::string_view MORE_RIGHT = "{n} {unit} more right";

// ---- Gapping card (English keys of the translation catalogue) ----
inline constexpr std::string_view CARD_PERIOD = "Period {range} \u00b7 exported {date}";
inline constexpr std::string_view CARD_DATE_WITH_YEAR = "{day} {month} {year}";
inline constexpr std::string_view CARD_DATE = "{day} {month}";
// Indexed from 0, so a calendar month from 1 to 12 needs 1 taken off: May is CARD_MONTHS[4], and
// index 12 is past the end.
inline constexpr std::string_view CARD_MONTHS[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// Between the first and the last date of the period: space, en dash, space.
inline constexpr std::string_view CARD_RANGE_JOIN = " \u2013 ";
// Between parts of a line: space, middle dot, space; and the dot that starts a continued part.
inline constexpr std::string_view CARD_DOT_JOIN = " \u00b7 ";
inline constexpr std::string_view CARD_DOT_PREFIX = "\u00b7 ";
inline constexpr std::string_view CARD_PRODUCT = "KESTRIN";
inline constexpr std::string_view CARD_PRODUCT_SECOND = "CONNECT";
inline constexpr std::string_view CARD_MY_BAG = "My bag";
inline constexpr std::string_view CARD_HEAD_CLUB = "Club";
inline constexpr std::string_view CARD_HEAD_CARRY = "Carry";
inline constexpr std::string_view CARD_HEAD_TOTAL = "Total";
inline constexpr std::string_view CARD_HEAD_SPREAD = "Spread";
inline constexpr std::string_view CARD_HEAD_SIDE = "Side";
inline constexpr std::string_view CARD_METRES = "Metres";
inline constexpr std::string_view CARD_YARDS = "Yards";
inline constexpr std::string_view CARD_MEDIAN_NOTE = "median of {n} shots \u00b7 side = median landing offset";
inline constexpr std::string_view CARD_DISCLAIMER =
    "Distances come from GSPro and your R10. On the course they depend on your ball and conditions.";
// german.cpp lists this exact key, placeholders included, as it does CARD_OVERLAPS and
// CARD_SAVED_TO; a change on one side alone makes translate_de return none.
inline constexpr std::string_view CARD_GAP = "Gap of {gap} between {upper} and {lower}";
inline constexpr std::string_view CARD_OVERLAPS = "overlaps {club}";

// ---- Gapping card export ----
inline constexpr std::string_view CARD_FILE_NAME = "gapping-card-{}.{}";
inline constexpr std::string_view CARD_SAVED_TO = "Saved to {path}";
inline constexpr std::string_view CARD_EXPORT_FAILED = "Export failed: {e}";
inline constexpr std::string_view CARD_THREAD = "premium-card";

// ---- Bag tile ----
inline constexpr std::string_view BAG_THREAD = "premium-bag";
inline constexpr std::string_view GAPPING_THREAD = "premium-gapping";
inline constexpr std::string_view BAG_THREAD_FAILED = "Premium: the Bag's thread could not be started: {0}";
inline constexpr std::string_view GAPPING_THREAD_FAILED = "Premium: the Gapping's thread could not be started: {0}";
inline constexpr std::string_view BAG_UNREADABLE = "Premium: bag.json can't be read ({0}); the Bag isn't saved";
inline constexpr std::string_view BAG_UNWRITABLE = "Premium: bag.json can't be written ({0}); the Bag is kept until the app quits";
// A club as the bag list and the add control show it: code and display name.
inline constexpr std::string_view BAG_CLUB = "{0} \u00b7 {1}";
// The gap note starts with a triangle.
inline constexpr std::string_view GAP_NOTE_PREFIX = "\u25b2 ";
// A table header with its unit: "Carry (yd)".
inline constexpr std::string_view WITH_UNIT = "{} ({})";

// ---- Gapping-session overlay (English keys of the translation catalogue) ----
inline constexpr std::string_view OVERLAY_ID = "gapping-session";
inline constexpr std::string_view OVERLAY_NAME = "Gapping session";
inline constexpr std::string_view OVERLAY_SHORT = "Gapping";
// Separate from OVERLAY_NAME because the lookup distinguishes case, so each spelling is a key of
// its own. START_TITLE has the same bytes as this one and so shares its translation.
inline constexpr std::string_view OVERLAY_TITLE = "GAPPING SESSION";
inline constexpr std::string_view OVERLAY_MEDIAN = "Median carry";
// Here {n} stands for the number of clubs, while in OVERLAY_DONE it is the shots wanted per club;
// the two must not be filled from one shared value.
inline constexpr std::string_view OVERLAY_POSITION = "club {i} of {n}";
inline constexpr std::string_view OVERLAY_NEXT = "{club} NEXT";
inline constexpr std::string_view OVERLAY_ALL_DONE = "All clubs done";
inline constexpr std::string_view OVERLAY_PAUSED_R10 = "Paused: R10 lost";
inline constexpr std::string_view OVERLAY_PAUSED_GSPRO = "Paused: GSPro quit";
inline constexpr std::string_view OVERLAY_PAUSED = "Paused";
inline constexpr std::string_view OVERLAY_DONE = "{club} done \u00b7 {count}/{n}";
inline constexpr std::string_view OVERLAY_LAST_COUNTED = "Last shot {carry} \u00b7 counted for {club}";
// Both {club} places take the club the shot carries, which is the code an OtherClub outcome holds;
// the asked club doesn't appear.
inline constexpr std::string_view OVERLAY_LAST_OTHER = "Last shot {carry} \u00b7 GSPro had {club}: counted for {club}";
inline constexpr std::string_view NO_CLUB_FROM_GSPRO = "No club from GSPro: not counted";
// The key under which the overlay's settings entry keeps the position START brings it back to.
inline constexpr std::string_view OVERLAY_LAST_POS = "last_pos";
// Between a figure and its unit, and between parts of a headline or label.
inline constexpr std::string_view DASH = "\u2013";
inline constexpr std::string_view DOT_JOIN = " \u00b7 ";

// ---- Training page (English keys of the translation catalogue) ----
inline constexpr std::string_view PAGE_ID = "training";
inline constexpr std::string_view PAGE_LABEL = "TRAINING";
// Returned by TrainingPage::after as it stands, without tr. SHOTS_UNIT has the same text but is
// wording to show, so the two should stay separate.
inline constexpr std::string_view PAGE_AFTER = "shots";
inline constexpr std::string_view START_TITLE = "GAPPING SESSION";
inline constexpr std::string_view FINISHED_TITLE = "FINISHED SESSIONS";
inline constexpr std::string_view SHOTS_PER_CLUB = "Shots per club";
inline constexpr std::string_view SHOTS_UNIT = "shots";
inline constexpr std::string_view BAG = "Bag";
// Uses the single ellipsis character, as the key in german.cpp does; three full stops would look
// alike but find no entry.
inline constexpr std::string_view LOADING = "Loading\u2026";
inline constexpr std::string_view DEFINE_BAG = "Define your Bag in SHOTS first.";
inline constexpr std::string_view NOT_SAVED = "The session can't be saved.";
inline constexpr std::string_view EMPTY_FINISH = "No shots in this session.";
inline constexpr std::string_view START = "START";
inline constexpr std::string_view NO_FINISHED = "No finished session yet.";
// Singular and plural are whole keys of their own, since a placeholder changes just the number: 1
// reads "1 shot", while 0 and 2 need N_SHOTS.
inline constexpr std::string_view ONE_SHOT = "{n} shot";
inline constexpr std::string_view N_SHOTS = "{n} shots";
// Running session
inline constexpr std::string_view RUNNING_TITLE = "GAPPING SESSION \u00b7 {n} PER CLUB";
inline constexpr std::string_view NOW_TITLE = "NOW: {club}";
inline constexpr std::string_view BAG_DONE_TITLE = "BAG DONE";
// Fits the state in which the session's asked club is none, which skipped clubs lead to as well as
// completed ones.
inline constexpr std::string_view BAG_DONE = "Bag done.";
inline constexpr std::string_view PAUSED_READY = "Paused. RESUME when you're ready.";
inline constexpr std::string_view PAUSED_WAITING = "Paused: waiting for the R10 and GSPro.";
inline constexpr std::string_view NEXT_CLUB = "Next: {club}. Switch the club in GSPro.";
inline constexpr std::string_view COUNTED_FOR_CLUB = "counted for {club}";
inline constexpr std::string_view OTHER_CLUB_FOR_CLUB = "GSPro had {club}: counted for {club}";
inline constexpr std::string_view SKIPPED_WORD = "skipped";
inline constexpr std::string_view LAST_SHOTS = "LAST SHOTS";
inline constexpr std::string_view TAKE_BACK_FAILED = "Couldn't take the shot back.";
inline constexpr std::string_view TAKEN_BACK_WORD = "Taken back";
inline constexpr std::string_view NOT_COUNTED = "Not counted";
// Differs from COUNTED_FOR_CLUB in its capital alone, which suffices to make it another key;
// COUNTED_FOR, the log's version, has a positional placeholder instead.
inline constexpr std::string_view COUNTED_ROW = "Counted for {club}";
inline constexpr std::string_view SKIP_CLUB = "SKIP CLUB";
inline constexpr std::string_view NO_CLUB_TO_SKIP = "No club left to skip.";
inline constexpr std::string_view TAKE_BACK = "TAKE BACK LAST SHOT";
inline constexpr std::string_view TAKING_BACK = "Taking back\u2026";
inline constexpr std::string_view WAIT_SETTLE = "Waiting for the shot to settle.";
// Distinct from NOTHING_TO_TAKE_BACK: the newest member shot can exist and still carry no club,
// whereas there the session has no shot left to remove.
inline constexpr std::string_view LAST_HAS_NO_CLUB = "The last shot has no club.";
inline constexpr std::string_view NOTHING_TO_TAKE_BACK = "No shot to take back.";
inline constexpr std::string_view PAUSE = "PAUSE";
inline constexpr std::string_view PAUSING = "Pausing\u2026";
inline constexpr std::string_view RESUME = "RESUME";
inline constexpr std::string_view WAIT_LINK = "Waiting for the R10 and GSPro.";
inline constexpr std::string_view FINISH = "FINISH SESSION";
inline constexpr std::string_view FINISHING = "Finishing\u2026";
// Result and comparison
inline constexpr std::string_view RESULT_TITLE = "SESSION {when}";
inline constexpr std::string_view COMPARED_WITH = "Compared with";
inline constexpr std::string_view NO_EARLIER = "No earlier session.";
inline constexpr std::string_view BACK = "BACK";
inline constexpr std::string_view HEAD_CLUB = "Club";
inline constexpr std::string_view HEAD_SESSION = "This session";
inline constexpr std::string_view HEAD_COMPARED = "Compared session";
inline constexpr std::string_view HEAD_ALL = "All shots";
// Also a row in german.cpp, all in lower case; a capital here would miss it.
inline constexpr std::string_view NOT_ENOUGH = "not enough shots";
// A strftime-style pattern rather than a key or an fmt text, giving for example "2025-05-03
// 14:05". Case matters: %m is the month and %M the minute.
inline constexpr std::string_view SESSION_TIME = "%Y-%m-%d %H:%M";

}  // namespace premium::text
