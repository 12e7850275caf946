// The overlay page's settings edits on a pair of records in a temporary HOME: each edit changes
// both records the same way, keeps each current arrangement equal to the live overlays, and
// writes the file; arrangements are switched, named, copied and deleted; a name typed is written
// at most every 250 ms and always the last one.
#include <gtest/gtest.h>

#include <functional>

#include "core/engine/engine.h"
#include "core/files/files.h"
#include "core/i18n/i18n.h"
#include "core/ui/overlay/page.h"
#include "core/ui/play/play.h"
#include "support/env_guard.h"
#include "support/log_mark.h"
#include "support/temp_home.h"

namespace kestrin::ui::overlay {
namespace {

using P = settings::OverlayPos;
using I = settings::OverlayItem;

// The fields not set here keep their defaults, so two calls with the same arguments compare equal
// and a check can rebuild the tile it expects.
settings::TileOverlay tile_of(std::string kind, P pos = P::Right) {
    settings::TileOverlay t;
    t.tile.kind = std::move(kind);
    t.pos = pos;
    return t;
}

// Spot, style and extension overlays stay at their defaults; a case that needs others has to set
// them itself.
settings::Arrangement arrangement(std::string name, P overlay, std::vector<settings::TileOverlay> tiles = {}) {
    settings::Arrangement a;
    a.name = std::move(name);
    a.overlay = overlay;
    a.tiles = std::move(tiles);
    return a;
}

// A record holding these arrangements with `current` applied to its live overlays.
settings::Settings with(std::vector<settings::Arrangement> list, uint64_t current) {
    settings::Settings s;
    s.arrangements = std::move(list);
    // Comes after the list is filled, because the index refers to an entry of that list.
    s.use_arrangement(current);
    return s;
}

// The overlay fields of a record as an arrangement, to compare with its current one.
settings::Arrangement live(const settings::Settings& s, std::string name) {
    // The live overlays have no name of their own, so the caller gives one: the current
    // arrangement's name when comparing with it, or the same empty name on both sides when
    // comparing two records.
    settings::Arrangement a;
    a.name = std::move(name);
    a.overlay = s.overlay;
    a.overlay_spot = s.overlay_spot;
    a.overlay_style = s.overlay_style;
    a.tiles = s.tile_overlays;
    a.extension_overlays = s.extension_overlays;
    return a;
}

// Shared by the edit tests: start() sets both records, an edit works on them through context(),
// and expect_kept() then compares the records with each other and with the file.
struct Edits : ::testing::Test {
    test_support::TempHome home{"kestrin-overlay-edits"};
    settings::Settings saved, working;
    LinkSender link;
    std::optional<Moving> moving;

    // Edits made through the context land in the fixture's own records, which is where the tests
    // read the result. Both records have the same type, so swapping the first two arguments would
    // still compile.
    page::PageContext context() { return page::PageContext{saved, working, link, &moving}; }
    // Nothing is written here. In a table of cases the file still holds the previous case's record
    // until the next edit saves, so expect_kept() can notice an edit that did not write.
    void start(const settings::Settings& s) {
        saved = working = s;
        moving.reset();
    }
    // A file that is missing or cannot be parsed reads as default settings instead of failing, so
    // a comparison only proves a write when the expected record differs from the defaults.
    settings::Settings on_disk() const {
        auto text = files::read_all(home.data() / "settings.json");
        if (!text) return {};
        return settings::Settings::from_json(*text).value_or(settings::Settings{});
    }

    // Both records hold the same overlays and arrangements, each current arrangement equals the
    // live overlays, and the file holds the last-saved record.
    void expect_kept(const char* name) {
        // The index is asserted before it is used on the list. A failed assertion leaves only this
        // helper; the calling test goes on.
        for (const settings::Settings* s : {&working, &saved}) {
            ASSERT_LT(s->arrangement, s->arrangements.size()) << name;
            const settings::Arrangement& current = s->arrangements[s->arrangement];
            EXPECT_EQ(current, live(*s, current.name)) << name;
        }
        EXPECT_EQ(live(working, ""), live(saved, "")) << name;
        EXPECT_EQ(working.arrangements, saved.arrangements) << name;
        EXPECT_EQ(working.arrangement, saved.arrangement) << name;
        // Compared with the saved record and not the working one, which may hold edits from
        // elsewhere that must not reach the file.
        EXPECT_EQ(on_disk(), saved) << name;
    }
};

TEST_F(Edits, EachEditChangesBothRecordsKeepsTheArrangementAndSaves) {
    // Differs from a plain tile_of() in many fields, so a replacement that carried over only some
    // of them would fail the comparison. The extra entry also has to survive being written and
    // read back.
    settings::TileOverlay changed = tile_of("scatter", P::Bottom);
    changed.spot = settings::Pair{0.25f, 0.5f};
    changed.width = 460;
    changed.club_only = true;
    changed.tile.extra["shows"] = json::Value::string("carry");
    settings::ExtensionOverlay shown{.id = "gapping-session", .pos = P::Left, .spot = {}, .extra = {}};
    shown.extra["last_pos"] = json::Value::string("left");
    settings::OverlayStyle style;
    style.scale = 1.25f;
    style.one_line = true;
    // Each column is a pair whose second item may be absent: the first column here has one item,
    // the second has two.
    style.layout = {{I::Status, std::nullopt}, {I::Tempo, I::Tempo}};

    struct Case {
        const char* name;
        settings::Settings start;
        std::function<void(page::PageContext&)> edit;
        // Looking at the working record is enough, because expect_kept() compares it with the
        // saved one afterwards.
        std::function<void(const settings::Settings&)> check;  // on the working record
    };
    // Some lambdas hold references to the locals above, so those must outlive the loop that runs
    // the cases. Cases starting from default settings must also end with a current arrangement,
    // since expect_kept() requires an index within the list.
    const Case cases[] = {
        {"a tile overlay added to none", settings::Settings{},
         [](auto& c) { add_tile_overlay(c); },
         [](const settings::Settings& s) {
             ASSERT_EQ(s.tile_overlays.size(), 1u);
             const settings::TileOverlay& t = s.tile_overlays[0];
             EXPECT_EQ(t.tile, (settings::Tile{.kind = "dispersion", .size = settings::TileSize::W2H2, .extra = {}}));
             EXPECT_EQ(t.pos, P::Left);
             EXPECT_FALSE(t.spot);
             EXPECT_EQ(t.width, 360);
             EXPECT_EQ(t.opacity, 0.85f);
             EXPECT_FALSE(t.club_only);
         }},
        {"a tile overlay replaced whole",
         with({arrangement("Standard", P::TopRight, {tile_of("table"), tile_of("flight")})}, 0),
         [&](auto& c) { set_tile_overlay(c, 1, changed); },
         [&](const settings::Settings& s) {
             EXPECT_EQ(s.tile_overlays, (std::vector<settings::TileOverlay>{tile_of("table"), changed}));
         }},
        {"the first of two tile overlays removed",
         with({arrangement("Standard", P::TopRight, {tile_of("table"), tile_of("flight")})}, 0),
         [](auto& c) { remove_tile_overlay(c, 0); },
         [](const settings::Settings& s) { EXPECT_EQ(s.tile_overlays, (std::vector{tile_of("flight")})); }},
        {"an index past the tile overlays changes nothing",
         with({arrangement("Standard", P::TopRight, {tile_of("table")})}, 0),
         [&](auto& c) {
             // With one tile overlay, 1 is the first index past the end and 3 lies further out.
             // Neither call may append, remove or alter anything, yet the file must still match
             // the record afterwards.
             set_tile_overlay(c, 1, changed);
             remove_tile_overlay(c, 3);
         },
         [](const settings::Settings& s) { EXPECT_EQ(s.tile_overlays, (std::vector{tile_of("table")})); }},
        {"the status overlay's place and style", settings::Settings{},
         [&](auto& c) { set_status_layout(c, P::BottomLeft, settings::Pair{0.5f, 1.0f}, style); },
         [&](const settings::Settings& s) {
             EXPECT_EQ(s.overlay, P::BottomLeft);
             EXPECT_EQ(s.overlay_spot, (settings::Pair{0.5f, 1.0f}));
             EXPECT_EQ(s.overlay_style, style);
         }},
        {"an extension overlay appended, then replaced", settings::Settings{},
         [&](auto& c) {
             // The id decides what happens: the first two calls bring new ids and append, the
             // third finds its id at place 0 and replaces that entry, so the count stays 2 and the
             // order is kept.
             set_extension_overlay(c, "gapping-session", settings::ExtensionOverlay{.id = "gapping-session"});
             set_extension_overlay(c, "other", settings::ExtensionOverlay{.id = "other", .pos = P::Top});
             set_extension_overlay(c, "gapping-session", shown);
         },
         [&](const settings::Settings& s) {
             ASSERT_EQ(s.extension_overlays.size(), 2u);
             EXPECT_EQ(s.extension_overlays[0], shown);
             EXPECT_EQ(s.extension_overlays[1].id, "other");
         }},
        {"deleting the middle of three: the third becomes current",
         with({arrangement("A", P::Top), arrangement("B", P::Left), arrangement("C", P::Bottom, {tile_of("table")})}, 1),
         [](auto& c) { delete_arrangement(c, 1); },
         [](const settings::Settings& s) {
             // Removing index 1 from A, B, C leaves A, C. The index stays 1 but now means C, so
             // C's overlays have to be applied as well: Bottom and the table tile.
             ASSERT_EQ(s.arrangements.size(), 2u);
             EXPECT_EQ(s.arrangement, 1u);
             EXPECT_EQ(s.arrangements[1].name, "C");
             EXPECT_EQ(s.overlay, P::Bottom);
             EXPECT_EQ(s.tile_overlays, (std::vector{tile_of("table")}));
         }},
        {"deleting the last of three: the second becomes current",
         with({arrangement("A", P::Top), arrangement("B", P::Left), arrangement("C", P::Bottom)}, 2),
         [](auto& c) { delete_arrangement(c, 2); },
         [](const settings::Settings& s) {
             // Index 2 no longer exists in a list of two, so the current index drops to 1 and B's
             // position, Left, goes live.
             ASSERT_EQ(s.arrangements.size(), 2u);
             EXPECT_EQ(s.arrangement, 1u);
             EXPECT_EQ(s.overlay, P::Left);
         }},
        {"deleting the only arrangement keeps the overlays as Standard",
         with({arrangement("Mine", P::Left)}, 0),
         [](auto& c) { delete_arrangement(c, 0); },
         [](const settings::Settings& s) {
             // The list is never left empty: one entry remains, holding the overlays that were
             // live, but under the name Standard instead of Mine.
             ASSERT_EQ(s.arrangements.size(), 1u);
             EXPECT_EQ(s.arrangements[0].name, "Standard");
             EXPECT_EQ(s.overlay, P::Left);
         }},
        {"switching applies the arrangement's overlays",
         with({arrangement("A", P::Top), arrangement("B", P::Left, {tile_of("table")})}, 0),
         [](auto& c) { switch_arrangement(c, 1); },
         [](const settings::Settings& s) {
             EXPECT_EQ(s.arrangement, 1u);
             EXPECT_EQ(s.overlay, P::Left);
             EXPECT_EQ(s.tile_overlays, (std::vector{tile_of("table")}));
         }},
        {"switching past the end changes nothing",
         with({arrangement("A", P::Top), arrangement("B", P::Left)}, 0),
         [](auto& c) { switch_arrangement(c, 2); },
         [](const settings::Settings& s) {
             EXPECT_EQ(s.arrangement, 0u);
             EXPECT_EQ(s.overlay, P::Top);
         }},
        {"a file's index past the end: switching puts it back in range",
         [] {
             // The index is changed after with() has applied A, so the live overlays are A's while
             // the index 5 points past both entries.
             settings::Settings s = with({arrangement("A", P::Top), arrangement("B", P::Left)}, 0);
             s.arrangement = 5;
             return s;
         }(),
         [](auto& c) { switch_arrangement(c, 0); },
         [](const settings::Settings& s) {
             EXPECT_EQ(s.arrangement, 0u);
             EXPECT_EQ(s.overlay, P::Top);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.start);
        // Set after start(), which clears it, so that each edit runs while a move is in progress.
        moving = Moving::of(OverlayWindow::tile(0));
        auto ctx = context();
        c.edit(ctx);
        // A fatal failure inside the check returns only from that lambda, so expect_kept() still
        // runs for the case.
        c.check(working);
        expect_kept(c.name);
    }
}

TEST_F(Edits, ArrangementChangesEndAMoveOnScreen) {
    const settings::Settings three = with({arrangement("A", P::Top), arrangement("B", P::Left), arrangement("C", P::Right)}, 0);
    const std::vector<std::pair<const char*, std::function<void(page::PageContext&)>>> cases = {
        {"switch", [](auto& c) { switch_arrangement(c, 1); }},
        {"delete", [](auto& c) { delete_arrangement(c, 0); }},
    };
    for (const auto& [name, edit] : cases) {
        // Each case needs a fresh start, because the edit before it changed the list and ended the
        // move.
        start(three);
        moving = Moving::of(OverlayWindow::status());
        auto ctx = context();
        edit(ctx);
        EXPECT_FALSE(moving) << name;
    }
    // An edit of one overlay leaves the move alone.
    start(three);
    // start() has just cleared the move, so it must be set again for the last check to mean
    // anything.
    moving = Moving::of(OverlayWindow::status());
    auto ctx = context();
    add_tile_overlay(ctx);
    EXPECT_TRUE(moving);
}

TEST_F(Edits, TheFileGetsTheOverlaysButNotTheSettingsPagesUnsavedEdits) {
    start(settings::Settings{});
    working.gspro_addr = "10.0.0.2:921";  // typed on the settings page, not saved
    auto ctx = context();
    add_tile_overlay(ctx);
    // The two records now differ on purpose: the edit adds the tile to both but must neither reset
    // the typed address in the working record nor carry it into the file.
    EXPECT_EQ(working.gspro_addr, "10.0.0.2:921");
    EXPECT_EQ(on_disk().gspro_addr, "127.0.0.1:921");
    EXPECT_EQ(on_disk().tile_overlays.size(), 1u);
}

TEST_F(Edits, AFailedSaveIsLoggedAndTheEditStays) {
    start(settings::Settings{});
    const test_support::LogMark mark("failed overlay save");
    {
        // The guard lasts only for this block; HOME has to be back before the second edit, which
        // is expected to write.
        const test_support::EnvGuard no_home("HOME", std::nullopt);
        auto ctx = context();
        add_tile_overlay(ctx);
    }
    EXPECT_EQ(working.tile_overlays.size(), 1u);
    EXPECT_EQ(saved.tile_overlays.size(), 1u);
    const auto lines = mark.lines();
    ASSERT_EQ(lines.size(), 1u);
    // Only the end of the line is compared, which leaves room for whatever the log puts in front.
    EXPECT_TRUE(lines[0].ends_with("Could not save the settings: HOME not set")) << lines[0];
    // The next edit writes both.
    auto ctx = context();
    add_tile_overlay(ctx);
    // Two, not one: the whole record is written each time, so the tile whose save failed reaches
    // the file along with the new one.
    EXPECT_EQ(on_disk().tile_overlays.size(), 2u);
}

TEST_F(Edits, SaveAsNewCopiesTheCurrentArrangementUnderItsName) {
    start(with({arrangement("A", P::Top), arrangement("B", P::Left, {tile_of("table")}), arrangement("C", P::Right)}, 1));
    // This function takes one record and no context, so it is called once for each, and the test
    // looks only at the records in memory.
    save_as_new_arrangement("Arrangement 4", working);
    save_as_new_arrangement("Arrangement 4", saved);
    EXPECT_EQ(working, saved);
    ASSERT_EQ(working.arrangements.size(), 4u);
    EXPECT_EQ(working.arrangement, 3u);
    settings::Arrangement copy = working.arrangements[1];
    copy.name = "Arrangement 4";
    EXPECT_EQ(working.arrangements[3], copy);
    EXPECT_EQ(working.overlay, P::Left);  // nothing visible changes

    // A file whose index lies past its list: the live overlays are kept first, then copied.
    settings::Settings odd = with({arrangement("A", P::Top)}, 0);
    // The live overlay now differs from A's, Top, and index 4 lies past the single entry. Saving
    // first keeps the live overlays as entry 1, then adds the copy as entry 2, both with Bottom; A
    // is untouched.
    odd.overlay = P::Bottom;
    odd.arrangement = 4;
    save_as_new_arrangement("Copy", odd);
    ASSERT_EQ(odd.arrangements.size(), 3u);
    EXPECT_EQ(odd.arrangements[0].name, "A");
    EXPECT_EQ(odd.arrangements[1].overlay, P::Bottom);
    EXPECT_EQ(odd.arrangements[2].name, "Copy");
    EXPECT_EQ(odd.arrangements[2].overlay, P::Bottom);
    EXPECT_EQ(odd.arrangement, 2u);
}

TEST_F(Edits, RenamingNamesTheCurrentArrangementInBothRecords) {
    struct Case {
        const char* name;
        settings::Settings start;
        std::string typed;
        uint64_t index;  // where the name ends up
        std::size_t count;
    };
    // One entry but index 3: the live overlays are first kept as a second entry, and that one gets
    // the typed name, hence index 1 and count 2 in the table below.
    settings::Settings past = with({arrangement("A", P::Top)}, 0);
    past.arrangement = 3;
    const Case cases[] = {
        {"the current one", with({arrangement("A", P::Top), arrangement("B", P::Left)}, 1), "Evening", 1, 2},
        {"an emptied name is stored empty", with({arrangement("Standard", P::Top)}, 0), "", 0, 1},
        {"an index past the end keeps the live overlays first", past, "Mine", 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.start);
        auto ctx = context();
        rename_arrangement(ctx, c.typed);
        for (const settings::Settings* s : {&working, &saved}) {
            ASSERT_EQ(s->arrangements.size(), c.count);
            EXPECT_EQ(s->arrangement, c.index);
            EXPECT_EQ(s->arrangements[c.index].name, c.typed);
        }
        EXPECT_EQ(working, saved);
    }
}

TEST(ArrangementNames, StoredNamesStandardTranslatedAndPastTheEnd) {
    settings::Settings s = with({arrangement("Standard", P::Top), arrangement("Evening", P::Top), arrangement("", P::Top)}, 0);
    struct Case {
        const char* language;
        uint64_t index;
        std::string want;
    };
    // Index 7 is past the three entries and gives Standard, while the empty name at index 2 comes
    // back empty and is not replaced by a fallback.
    const Case cases[] = {
        {"en", 0, "Standard"}, {"de", 1, "Evening"}, {"en", 2, ""}, {"en", 7, "Standard"},
    };
    for (const auto& c : cases) {
        i18n::set(i18n::Language(c.language));
        EXPECT_EQ(ui::arrangement_name(s, c.index), c.want) << c.language << " " << c.index;
    }
    // The language outlives this test, so English is put back for those that run after it.
    i18n::set(i18n::Language("en"));
}

TEST(RenameSaves, WritesAtMostEveryIntervalWhileTypingAndAlwaysTheLastName) {
    using namespace std::chrono_literals;
    // Times are handed in as offsets from a fixed start, so the test never sleeps and the 250 ms
    // limit can be hit exactly.
    const clock::Instant t0{};
    // Each step: a keystroke (or just a frame) at a time, typing or not; whether the file is written.
    struct Step {
        std::chrono::milliseconds at;
        bool keystroke;
        bool typing;
        bool write;
    };
    // The steps build on each other. The write at 250 ms restarts the interval, so the keystroke
    // at 320 ms, only 70 ms later, waits; leaving the field at 330 ms writes it regardless. At 900
    // ms, 570 ms have passed and the keystroke writes at once.
    const std::vector<Step> steps = {
        {0ms, true, true, true},      // the first keystroke writes at once
        {40ms, true, true, false},    // the next ones wait
        {80ms, true, true, false},
        {200ms, false, true, false},  // a frame while typing, within the interval
        {250ms, false, true, true},   // the interval has passed: the pending name is written
        {300ms, false, true, false},  // nothing pending
        {320ms, true, true, false},
        {330ms, false, false, true},  // the field is left: written at once
        {900ms, true, true, true},    // a keystroke long after the last write
    };
    RenameSaves saves;
    for (const Step& s : steps) {
        const clock::Instant now = t0 + s.at;
        bool write = false;
        if (s.keystroke) write = saves.renamed(now);
        // Asked only when the keystroke itself did not call for a write, as on a frame without one
        // or within the interval.
        if (!write) write = saves.due(now, s.typing);
        EXPECT_EQ(write, s.write) << s.at.count() << " ms";
        // The caller must report each write: this is what restarts the interval and clears the
        // pending name.
        if (write) saves.wrote(now);
    }
    EXPECT_FALSE(saves.pending);
}

}  // namespace
}  // namespace kestrin::ui::overlay
