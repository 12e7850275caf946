/*
 * Checks how a card leaves the program as a PNG or PDF file: its suggested name, the message shown
 * afterwards, the period printed on it and the bytes on disk. Fixture supplies one set of rows and
 * also draws the card itself through Card::of, draw::image and the encoder, so an export passes
 * when its file equals those bytes. Exports run in three ways: export_card directly, run_export
 * with a job and a slot, and start_export on its own thread. For the last, start() lets a test
 * wait for the repaint call before it reads the slot.
 */
#include "premium/card/export.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <future>

#include "core/engine/engine.h"
#include "core/i18n/i18n.h"
#include "premium/card/draw.h"
#include "support/absurd.h"
#include "support/env_guard.h"
#include "support/temp_home.h"

namespace premium::card {
namespace {

using gapping::Date;
using gapping::Period;
using kestrin::test_support::EnvGuard;
using kestrin::test_support::read_file;
using kestrin::test_support::TempDir;
using kestrin::test_support::TempHome;

Date day(int y, unsigned m, unsigned d) { return Date{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)}; }

// Translation and club naming that hand back their input, so expected messages are the
// untranslated texts and an exported card carries the same words as the one Fixture::bytes()
// draws.
std::string english(std::string_view s) { return std::string(s); }
std::string code_name(std::string_view code) { return std::string(code); }

// Month and day are padded to two digits. Both PDF formats give the same name, so the name alone
// does not tell A4 from Letter.
TEST(CardExport, SuggestsANameWithTheDateAndTheFormatsExtension) {
    const Date may4 = day(2026, 5, 4);
    EXPECT_EQ(suggested_name(may4, CardFormat::Png), "gapping-card-2026-05-04.png");
    EXPECT_EQ(suggested_name(may4, CardFormat::PdfA4), "gapping-card-2026-05-04.pdf");
    EXPECT_EQ(suggested_name(may4, CardFormat::PdfLetter), "gapping-card-2026-05-04.pdf");
}

// Only a path below the home folder is shortened. The folder itself stays as it is, and /home/anna
// merely shares leading characters with /home/ann, so the match has to end at a path separator. An
// empty, unset or non-UTF-8 HOME also leaves the path whole.
TEST(CardExport, PathsInsideTheHomeFolderAreShownWithATilde) {
    const struct {
        std::optional<std::string> home;
        std::string path;
        std::string shown;
    } cases[] = {
        {"/home/ann", "/home/ann/cards/card.png", "~/cards/card.png"},
        {"/home/ann", "/home/ann", "/home/ann"},
        {"/home/ann", "/home/anna/card.png", "/home/anna/card.png"},
        {"/home/ann", "/srv/cards/card.png", "/srv/cards/card.png"},
        {"", "/home/ann/card.png", "/home/ann/card.png"},
        {std::nullopt, "/home/ann/card.png", "/home/ann/card.png"},
        {"/home/\xff", "/home/\xff/card.png", "/home/\xff/card.png"},
    };
    for (const auto& c : cases) {
        EnvGuard home("HOME", c.home);
        EXPECT_EQ(shown_path(c.path), c.shown) << c.path;
    }
}

// A custom period needs both days; with one or none the period stays LastSession. Periods of
// another kind ignore the days altogether.
TEST(CardExport, TheLastSessionIsNamedByTheDaysOfItsShots) {
    const Period last{Period::Kind::LastSession};
    const Date a = day(2026, 3, 1), b = day(2026, 3, 5);
    EXPECT_EQ(card_period(last, a, b), Period::custom(a, b));
    EXPECT_EQ(card_period(last, std::nullopt, std::nullopt), last);
    EXPECT_EQ(card_period(last, a, std::nullopt), last);
    EXPECT_EQ(card_period(Period{Period::Kind::All}, a, b), Period{Period::Kind::All});
}

// ---- Whole exports ----

hub::Shot shot(std::string time, uint32_t number, std::string club) {
    kestrin::history::ShotRecord r;
    // Time and number together are what a finished session lists for its shots, so tests that pair
    // the two must use equal values in both places.
    r.time = std::move(time);
    r.shot_number = number;
    r.club_code = std::move(club);
    r.ball.Speed = 120;
    return {std::move(r), true};
}

// The input shared by the export tests: I7 has statistics and I8 has none, so each card also
// covers a row without numbers. Rows and marks are shared and const, which lets two jobs on
// different threads read them at once.
struct Fixture {
    std::shared_ptr<const std::vector<gapping::Row>> rows;
    std::shared_ptr<const std::vector<gapping::gaps::Mark>> marks =
        std::make_shared<const std::vector<gapping::gaps::Mark>>();
    bag::Bag bag{{{"I7", "Stiff"}, {"I8", ""}}};
    Fixture() {
        gapping::Stats st;
        st.carry = {140, 130, 150};
        st.total = {150, 150, 150};
        rows = std::make_shared<const std::vector<gapping::Row>>(
            std::vector<gapping::Row>{{"I7", 5, true, st}, {"I8", 2, true, std::nullopt}});
    }
    // Period, day, translation and club names must stay equal to those in bytes(), or the
    // comparisons of whole files fail. No session, snapshot or repaint is set here; tests that
    // need them add them to the returned job.
    ExportJob job(CardFormat format, std::filesystem::path path) const {
        ExportJob j;
        j.rows = rows;
        j.marks = marks;
        j.bag = bag;
        j.period = Period{Period::Kind::All};
        j.today = day(2026, 4, 4);
        j.format = format;
        j.path = std::move(path);
        j.translate = english;
        j.club_name = code_name;
        return j;
    }
    // The bytes an export of this card must write.
    std::string bytes(CardFormat format, std::optional<Date> first) const {
        // Comparing whole files works only while drawing and encoding give the same bytes for the
        // same input; a creation time in the output, for instance, would break it.
        const draw::Image img = draw::image(
            Card::of(*rows, *marks, bag, {Period{Period::Kind::All}, day(2026, 4, 4), first},
                     units::Distance::metres(), english, code_name));
        return format == CardFormat::Png ? *draw::png(img) : draw::pdf(img, format == CardFormat::PdfLetter);
    }
};

TEST(CardExport, ExportsEachFormatAndSaysWhereItWent) {
    // With HOME in a temporary folder, the target lies below it and the message shows the path
    // with a tilde.
    TempHome home;
    Fixture fx;
    for (auto [format, name] : {std::pair{CardFormat::Png, "card.png"}, std::pair{CardFormat::PdfA4, "a4.pdf"},
                                std::pair{CardFormat::PdfLetter, "letter.pdf"}}) {
        const auto path = home.path() / "cards" / name;
        // The folder must exist beforehand: an export into a missing one fails, as the next test
        // shows.
        std::filesystem::create_directories(path.parent_path());
        const std::string message = export_card(*fx.rows, *fx.marks, fx.bag, Period{Period::Kind::All}, day(2026, 4, 4),
                                                std::nullopt, std::nullopt, units::Distance::metres(), english,
                                                code_name, format, path);
        EXPECT_EQ(message, std::string("Saved to ~/cards/") + name);
        EXPECT_EQ(read_file(path), fx.bytes(format, std::nullopt)) << name;
    }
}

// The translator changes just the template, which proves that the template is looked up with its
// {e} still in place and the reason is filled in afterwards. The reason passes through the same
// function unchanged and so stays English.
TEST(CardExport, AFailedWriteIsReportedAndLeavesNothingBehind) {
    TempDir dir;
    Fixture fx;
    const auto target = dir.path() / "missing" / "card.png";
    const std::string message =
        export_card(*fx.rows, *fx.marks, fx.bag, Period{Period::Kind::All}, day(2026, 4, 4), std::nullopt,
                    std::nullopt, units::Distance::metres(),
                    [](std::string_view s) { return s == "Export failed: {e}" ? std::string("Fehler: {e}") : std::string(s); },
                    code_name, CardFormat::Png, target);
    EXPECT_EQ(message, "Fehler: No such file or directory");
    // Neither the missing folder nor a partly written file may have been created.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

TEST(CardExport, ANameTooLongIsReportedInThePlayersLanguageAboutThatName) {
    TempDir dir;
    Fixture fx;
    const long limit = ::pathconf(dir.path().c_str(), _PC_NAME_MAX);
    // Also rules out the -1 that pathconf returns when it has no limit to give, before the value
    // is cast to an unsigned size.
    ASSERT_GT(limit, 16);
    // One byte over the limit: with 255, 252 letters and the four of ".png" make 256.
    const auto target = dir.path() / (std::string(static_cast<size_t>(limit) - 3, 'c') + ".png");
    const Translate german = [](std::string_view s) { return std::string(kestrin::i18n::tr(s)); };
    // The language is global to the process. It is set back before the checks, so a failure here
    // cannot leave later tests running in German.
    kestrin::i18n::set(kestrin::i18n::Language("de"));
    const std::string message = export_card(*fx.rows, *fx.marks, fx.bag, Period{Period::Kind::All}, day(2026, 4, 4),
                                            std::nullopt, std::nullopt, units::Distance::metres(), german, code_name,
                                            CardFormat::Png, target);
    kestrin::i18n::set(kestrin::i18n::Language("en"));
    EXPECT_EQ(message, "Export fehlgeschlagen: Dateiname zu lang");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// Runs an export on its thread and waits for its message.
struct Started {
    // Filled once start_export has returned; the future becomes ready when the export calls
    // repaint.
    std::shared_ptr<ExportSlot> slot;
    std::future<std::string> thread_name;
};
// The promise is shared because the callback outlives this function and has to be copyable to fit
// in a std::function. A promise takes one value, so a second repaint call would throw on the
// export's thread.
Started start(ExportJob job) {
    auto done = std::make_shared<std::promise<std::string>>();
    Started s{nullptr, done->get_future()};
    job.repaint = [done] {
        char name[32] = {};
        // The callback runs on the thread that calls repaint, so this reads the export thread's
        // name and not the test's.
        pthread_getname_np(pthread_self(), name, sizeof name);
        done->set_value(name);
    };
    s.slot = start_export(std::move(job));
    return s;
}

TEST(CardExport, RunsOnItsOwnThreadAndLeavesTheMessageInTheSlot) {
    TempDir dir;
    Fixture fx;
    Started s = start(fx.job(CardFormat::PdfA4, dir.path() / "card.pdf"));
    // get() returns once repaint has been called. The slot is read straight after it, so the
    // export must store its message before it asks for the repaint.
    EXPECT_EQ(s.thread_name.get(), "premium-card");
    EXPECT_EQ(s.slot->take_copy(), "Saved to " + (dir.path() / "card.pdf").string());
}

// The two jobs write different formats, so a file mixed from both would equal neither expected
// card. Either one may finish last and win, yet both must report success.
TEST(CardExport, TwoConcurrentExportsToOneTargetBothEndWithAWholeCard) {
    TempDir dir;
    Fixture fx;
    const auto target = dir.path() / "card";
    for (int round = 0; round < 3; ++round) {
        Started png = start(fx.job(CardFormat::Png, target));
        Started pdf = start(fx.job(CardFormat::PdfLetter, target));
        // Both exports must have ended before the file is read and the folder counted, or a part
        // file still in use could be seen.
        png.thread_name.wait();
        pdf.thread_name.wait();
        EXPECT_EQ(png.slot->take_copy(), "Saved to " + target.string());
        EXPECT_EQ(pdf.slot->take_copy(), "Saved to " + target.string());
        const auto got = read_file(target);
        ASSERT_TRUE(got);
        EXPECT_TRUE(*got == fx.bytes(CardFormat::Png, std::nullopt) || *got == fx.bytes(CardFormat::PdfLetter, std::nullopt))
            << "a card of " << got->size() << " bytes that is neither export";
        std::size_t files = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++files;
        // The target alone: no part file of either export remains.
        EXPECT_EQ(files, 1u);
    }
}

TEST(CardExport, TheCardCoversTheShotsOfItsPeriod) {
    // Two shots of the last session and one later shot outside it.
    auto snapshot = std::make_shared<hub::Snapshot>();
    snapshot->shots.push_back(shot("2026-03-01T12:00:00+00:00", 1, "I7"));
    snapshot->shots.push_back(shot("2026-03-05T12:00:00+00:00", 2, "I7"));
    snapshot->shots.push_back(shot("2026-03-20T12:00:00+00:00", 3, "I7"));
    // The shots are listed newest first, yet the period must run from 1 to 5 March, so it cannot
    // simply take the first entry as its start.
    session::Finished session{"s1", {"I7"}, {{"2026-03-05T12:00:00+00:00", 2}, {"2026-03-01T12:00:00+00:00", 1}}, 0};
    // Its one shot, number 9 of 2025, is not in the snapshot, so no days can be found for it.
    session::Finished gone{"s0", {"I7"}, {{"2025-01-01T12:00:00+00:00", 9}}, 0};

    TempDir dir;
    Fixture fx;
    // Each case gives the period asked for, then the period and first day the card must show.
    // Without days for the session the card keeps the plain LastSession period and has no first
    // day; for all shots the first day is that of the oldest shot, 1 March.
    const struct {
        const char* name;
        Period period;
        std::optional<session::Finished> session;
        Period shown;
        std::optional<Date> first;
    } cases[] = {
        {"the last session by its first and last shot", Period{Period::Kind::LastSession}, session,
         Period::custom(day(2026, 3, 1), day(2026, 3, 5)), day(2026, 3, 1)},
        {"the last session without its shots in the hub", Period{Period::Kind::LastSession}, gone,
         Period{Period::Kind::LastSession}, std::nullopt},
        {"no finished session", Period{Period::Kind::LastSession}, std::nullopt, Period{Period::Kind::LastSession},
         std::nullopt},
        {"all shots from the first", Period{Period::Kind::All}, session, Period{Period::Kind::All}, day(2026, 3, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows come from the fixture and are not worked out from the snapshot, so the cards
        // differ only in period and first day.
        ExportJob job = fx.job(CardFormat::Png, dir.path() / "card.png");
        job.period = c.period;
        job.session = c.session;
        job.snapshot = snapshot;
        ExportSlot slot;
        // Runs on the test's own thread, so the slot can be read at once.
        run_export(job, slot);
        ASSERT_EQ(slot.take_copy(), "Saved to " + (dir.path() / "card.png").string());
        const draw::Image want = draw::image(Card::of(*fx.rows, *fx.marks, fx.bag, {c.shown, day(2026, 4, 4), c.first},
                                                      units::Distance::metres(), english, code_name));
        EXPECT_EQ(read_file(dir.path() / "card.png"), *draw::png(want));
    }
}

// The demo range with each shot of the absurd table added to a club in turn (its simulator result
// left out unless the case gives one): the card of its gapping, in metres and yards, shows no
// "NaN" or "inf" in any text, and draws as a PNG and as PDFs.
TEST(CardExport, AbsurdShotsLeaveNoNotANumberOnTheCard) {
    hub::Shots shots;
    for (auto& r : kestrin::engine::demo_range()) shots.push_back({std::move(r), true});
    const size_t plain = shots.size();
    bag::Bag bag;
    for (const auto& club : kestrin::engine::DEMO_CLUBS) bag.clubs.push_back({std::string(club.club), ""});
    // Cycles through the clubs: with 10 clubs, case 12 would go to the third. The search below has
    // no end check and relies on the demo range holding a shot of each demo club.
    for (size_t k = 0; k < std::size(kestrin::test_support::ABSURD); ++k) {
        const std::string_view club = bag.clubs[k % bag.clubs.size()].code;
        size_t first = 0;
        while (shots[first].record->club_code != club) ++first;
        // A full copy, so the demo shot stays as it was and growing the vector later cannot affect
        // the record being changed.
        kestrin::history::ShotRecord r = *shots[first].record;
        r.shot_number = static_cast<uint32_t>(1000 + k);
        // Cleared before make(), so that a result set by the case itself survives.
        r.gspro.reset();
        kestrin::test_support::ABSURD[k].make(r);
        shots.push_back({std::move(r), true});
    }
    ASSERT_GT(shots.size(), plain);
    const auto rows = gapping::of(shots, bag, Period{Period::Kind::All}, true, 0);
    const auto marks = gapping::gaps::marks(rows, 5, 8);
    // Each club must still have statistics, otherwise its row would show no numbers and the text
    // check would prove little.
    for (const auto& row : rows) EXPECT_TRUE(row.stats) << row.code;
    for (const units::Distance unit : {units::Distance::metres(), units::Distance::yards()}) {
        SCOPED_TRACE(unit.label);
        const Card card = Card::of(rows, marks, bag, {Period{Period::Kind::All}, day(2026, 4, 4), gapping::first_day(shots)},
                                   unit, english, code_name);
        size_t texts = 0;
        for (const Item& item : card.items)
            if (const auto* t = std::get_if<Item::Text>(&item.v)) {
                ++texts;
                EXPECT_EQ(kestrin::test_support::not_a_number_words(t->text), std::vector<std::string>{}) << t->text;
            }
        // Guards against an empty check: more than five texts a row must really have been looked
        // at.
        EXPECT_GT(texts, 5 * rows.size());
        const draw::Image image = draw::image(card);
        EXPECT_TRUE(draw::png(image));
        EXPECT_FALSE(draw::pdf(image, false).empty());
        EXPECT_FALSE(draw::pdf(image, true).empty());
    }
}

}  // namespace
}  // namespace premium::card
