/*
 * Checks how small modules store their data below the premium folder: whole JSON files that are
 * replaced on each save, and JSON-lines journals that grow by appending. The tests write real
 * files in a temporary home, call the load, save, read or append functions, then look at the
 * bytes, modes, names and log lines left behind. Two kinds of trouble are kept apart throughout.
 * Content that does not parse costs only itself: a whole file is renamed to .bad and defaults are
 * used, and a journal line is skipped. A path that cannot be read or written is returned as an
 * error and what lies there stays.
 */
#include "premium/files/files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include "support/env_guard.h"
#include "support/log_mark.h"
#include "support/file_size_limit.h"
#include "support/temp_home.h"

using namespace kestrin;
using premium::files::FileError;
namespace files = premium::files;
namespace fs = std::filesystem;
using test_support::read_file;
using test_support::write_file;

namespace {

// A small stored type: one string, "{}" when empty; unreadable unless an object.
struct Note {
    std::string text;
    bool operator==(const Note&) const = default;
    json::Value to_json() const { return json::Value::object({{"text", json::Value::string(text)}}); }
    // A missing "text" key reads as an empty string, but a value of another type is an error. The
    // error carries the position of the offending value, not of the object, and the set-aside test
    // relies on that for the line and column in its log line.
    static std::expected<Note, json::Error> from_json(const json::Value& v) {
        if (!v.is_object()) return std::unexpected(json::Error{"not an object", v.pos()});
        const json::Value* t = v.find("text");
        if (t && !t->is_string()) return std::unexpected(json::Error{"not a string", t->pos()});
        return Note{t ? t->str() : std::string()};
    }
};

// GoogleTest builds a new fixture for each test, so each one starts with its own home. The fixture
// does not create the premium folder, because some tests check whether a call creates it.
class Files : public ::testing::Test {
protected:
    test_support::TempHome home;
    fs::path dir() const { return home.data() / "premium"; }
};

// Counts matching lines rather than matches, so a test can look for one message without fixing how
// many other lines were logged.
size_t lines_containing(const std::vector<std::string>& lines, std::string_view text) {
    size_t n = 0;
    for (const auto& l : lines) n += l.find(text) != std::string::npos;
    return n;
}

TEST_F(Files, ModuleNamesAreLowerCaseLettersDigitsUnderscoresAndHyphens) {
    for (std::string_view good : {"bag", "gapping-sessions", "a_1-b"}) {
        auto p = files::module_file("/x", good, ".json");
        ASSERT_TRUE(p) << good;
        EXPECT_EQ(*p, fs::path("/x") / (std::string(good) + ".json"));
    }
    // Dots and slashes are refused along with the rest, so a module name can neither leave the
    // folder nor bring its own extension. The error keeps the refused name in a field, while its
    // text leaves it out.
    for (std::string_view bad : {"", "Bag", "bag.json", "a/b", "a b", "b\u00e4g", ".."}) {
        auto p = files::module_file("/x", bad, ".json");
        ASSERT_FALSE(p) << bad;
        EXPECT_EQ(p.error().kind, FileError::Kind::BadModuleName);
        EXPECT_EQ(p.error().name, bad);
        EXPECT_EQ(p.error().text(), "bad module name");
    }
}

TEST_F(Files, MissingFilesGiveDefaultsAndCreateNothing) {
    // A missing file is a success holding a default value, not an error, so callers need no
    // special case for a first start. Reading must not create the folder either.
    auto loaded = files::load_json<Note>("bag");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, Note{});
    auto lines = files::read_jsonl<Note>("gapping-sessions");
    ASSERT_TRUE(lines);
    EXPECT_TRUE(lines->empty());
    EXPECT_FALSE(fs::exists(dir()));
}

TEST_F(Files, SaveWritesThePrettyFormThroughATemporaryFileAndCreatesTheFolder) {
    ASSERT_TRUE(files::save_json("bag", Note{"10.5"}));
    // The pretty form indents by two spaces and ends without a newline. Journals use the compact
    // form instead, because there a record must stay on one line.
    EXPECT_EQ(read_file(dir() / "bag.json"), "{\n  \"text\": \"10.5\"\n}");
    EXPECT_FALSE(fs::exists(dir() / "bag.json.tmp"));
    auto back = files::load_json<Note>("bag");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text, "10.5");
}

TEST_F(Files, SaveKeepsTheModeOfTheFileItReplaces) {
    // A file the player made private stays private; none widens or narrows.
    ASSERT_TRUE(files::save_json("bag", Note{"first"}));
    for (unsigned mode : {0600u, 0640u, 0644u}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ(::chmod((dir() / "bag.json").c_str(), mode), 0);
        // The mode's decimal value is the text saved, 384 for 0600, so reading it back proves that
        // this round replaced the file and did not leave the one before it.
        ASSERT_TRUE(files::save_json("bag", Note{std::to_string(mode)}));
        EXPECT_EQ(files::load_json<Note>("bag").value_or(Note{}).text, std::to_string(mode));
        struct stat st {};
        ASSERT_EQ(::stat((dir() / "bag.json").c_str(), &st), 0);
        // The mask keeps the permission, set-id and sticky bits and drops the file type that
        // st_mode also holds.
        EXPECT_EQ(st.st_mode & 07777, mode);
    }
}

TEST_F(Files, SaveNeverWritesThroughWhatLiesAtTheTemporaryName) {
    // Another file of the player's, and a link to it planted where the save writes first.
    const fs::path victim = home.path() / "victim.txt";
    write_file(victim, "the player's own file");
    // The victim is 0600 and bag.json 0644, so the modes differ. A save that copied the mode
    // through the link would show up here even if the victim's content were untouched.
    ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
    ASSERT_TRUE(files::save_json("bag", Note{"old"}));
    ASSERT_EQ(::chmod((dir() / "bag.json").c_str(), 0644), 0);
    fs::create_symlink(victim, dir() / "bag.json.tmp");

    ASSERT_TRUE(files::save_json("bag", Note{"new"}));
    EXPECT_EQ(read_file(victim), "the player's own file");
    struct stat st {};
    ASSERT_EQ(::lstat(victim.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // lstat does not follow links. Had the save renamed the planted link onto bag.json, stat would
    // report the victim as a regular file and hide it.
    ASSERT_EQ(::lstat((dir() / "bag.json").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "bag.json is no longer a file of its own";
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    EXPECT_EQ(files::load_json<Note>("bag").value_or(Note{}).text, "new");
    EXPECT_TRUE(fs::is_symlink(dir() / "bag.json.tmp"));  // left as it was
}

TEST_F(Files, UnreadableWholeFileIsSetAsideReplacingAnEarlierOne) {
    test_support::LogMark mark("set aside");
    write_file(dir() / "bag.json", "{");
    auto first = files::load_json<Note>("bag");
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, Note{});
    EXPECT_FALSE(fs::exists(dir() / "bag.json"));
    EXPECT_EQ(read_file(dir() / "bag.json.bad"), "{");
    const auto lines = mark.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with(
        "Premium: bag.json can't be read (line 1, column 2), kept as bag.json.bad; using the defaults"))
        << lines[0];

    // A type error is set aside too, at the place the reader stopped.
    write_file(dir() / "bag.json", "{\n  \"text\": 5\n}");
    mark.again();
    ASSERT_TRUE(files::load_json<Note>("bag"));
    // The second bad file takes the place of the first under the same .bad name, so only the
    // latest is kept. In its second line the 5 is the eleventh character, after two spaces, the
    // quoted key, the colon and a space.
    EXPECT_EQ(read_file(dir() / "bag.json.bad"), "{\n  \"text\": 5\n}");
    EXPECT_EQ(lines_containing(mark.lines(), "(line 2, column 11)"), 1u);
}

TEST_F(Files, OnlyRegularFilesAreRead) {
    // A FIFO would block the reader until someone writes to it: refused at once, and left as it is.
    fs::create_directories(dir());
    for (const char* name : {"bag.json", "j.jsonl"}) ASSERT_EQ(::mkfifo((dir() / name).c_str(), 0600), 0) << name;
    // A file that is not regular counts as an input/output error, not as bad content. That is why
    // no .bad file appears and the caller gets an error in place of defaults.
    auto loaded = files::load_json<Note>("bag");
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().kind, FileError::Kind::Io);
    EXPECT_EQ(loaded.error().path, dir() / "bag.json");
    auto lines = files::read_jsonl<Note>("j");
    ASSERT_FALSE(lines);
    EXPECT_EQ(lines.error().kind, FileError::Kind::Io);
    EXPECT_TRUE(fs::is_fifo(dir() / "bag.json"));
    EXPECT_FALSE(fs::exists(dir() / "bag.json.bad"));
}

TEST_F(Files, AWholeFileLargerThanTheLimitIsSetAside) {
    // Valid JSON either way: only the size tells them apart.
    const auto padded = [](size_t size) {
        std::string text = "{\"text\": \"big\"";
        text += std::string(size - text.size() - 1, ' ');
        return text + "}";
    };
    // The limit itself is still allowed. One byte more is treated like unreadable content: set
    // aside whole, with defaults returned.
    write_file(dir() / "bag.json", padded(files::WHOLE_FILE_LIMIT));
    EXPECT_EQ(files::load_json<Note>("bag").value_or(Note{}).text, "big");
    EXPECT_FALSE(fs::exists(dir() / "bag.json.bad"));

    test_support::LogMark mark("set aside");
    write_file(dir() / "bag.json", padded(files::WHOLE_FILE_LIMIT + 1));
    auto loaded = files::load_json<Note>("bag");
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, Note{});
    EXPECT_FALSE(fs::exists(dir() / "bag.json"));
    EXPECT_EQ(fs::file_size(dir() / "bag.json.bad"), files::WHOLE_FILE_LIMIT + 1);
    EXPECT_EQ(lines_containing(mark.lines(), "Premium: bag.json can't be read"), 1u);

    // The journal has no limit: it grows with every session.
    std::string journal;
    while (journal.size() <= files::WHOLE_FILE_LIMIT) journal += "{\"text\":\"a\"}\n";
    write_file(dir() / "j.jsonl", journal);
    auto lines = files::read_jsonl<Note>("j");
    ASSERT_TRUE(lines);
    // Each journal line is 13 bytes with its newline, so the division gives the number of records
    // written.
    EXPECT_EQ(lines->size(), journal.size() / 13);
}

TEST_F(Files, JsonLinesSkipBrokenLinesLogOnceAndLeaveTheFile) {
    // Three lines are records: one plain, one with spaces and a carriage return around it, and the
    // last without a newline. The empty line and the lone carriage return count as blank and are
    // not reported. The cut-off object and the array are the two lines that the log counts.
    const std::string bytes =
        "{\"text\":\"a\"}\n"
        "\n"
        "\r\n"
        "{\"text\":\n"
        " {\"text\":\"b\"} \r\n"
        "[1]\n"
        "{\"text\":\"c\"}";
    write_file(dir() / "gapping-sessions.jsonl", bytes);
    test_support::LogMark mark("skipped");
    auto got = files::read_jsonl<Note>("gapping-sessions");
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, (std::vector<Note>{{"a"}, {"b"}, {"c"}}));
    const auto lines = mark.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].ends_with(
        "Premium: gapping-sessions.jsonl: 2 line(s) can't be read, skipped and left in the file"))
        << lines[0];
    // Reading must not rewrite the journal, so the broken lines stay there byte for byte.
    EXPECT_EQ(read_file(dir() / "gapping-sessions.jsonl"), bytes);
}

// A JSON-lines file is read through a window, not whole: a run of zero bytes far longer than any
// record (where writes were lost) is one more line that does not read, and costs none of the
// records after it. A stop ends the read with ECANCELED and logs nothing.
TEST_F(Files, JsonLinesPassOverALineLongerThanAnyRecordAndEndAtAStop) {
    write_file(dir() / "j.jsonl",
               "{\"text\":\"a\"}\n" + std::string(2 * files::JSONL_LINE_LIMIT, '\0') + "\n[1]\n{\"text\":\"b\"}\n");
    test_support::LogMark mark("long line");
    auto got = files::read_jsonl<Note>("j");
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, (std::vector<Note>{{"a"}, {"b"}}));
    // The run of zeros and the array make two bad lines, reported together in one log line.
    ASSERT_EQ(mark.lines().size(), 1u);
    EXPECT_TRUE(mark.lines()[0].ends_with("Premium: j.jsonl: 2 line(s) can't be read, skipped and left in the file"));

    // The stop is requested before the read begins, so the result does not depend on how fast the
    // file is read.
    std::stop_source stop;
    stop.request_stop();
    auto stopped = files::read_jsonl<Note>("j", stop.get_token());
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error().kind, FileError::Kind::Io);
    EXPECT_EQ(stopped.error().err, ECANCELED);
    // The mark still holds the line from the first read, so a count of one means the stopped read
    // added none.
    EXPECT_EQ(mark.lines().size(), 1u);
}

TEST_F(Files, AppendStartsEveryRecordOnALineOfItsOwn) {
    struct Case {
        std::optional<std::string> before;
        std::string after;
    };
    // A newline is put in front only when the file has content that does not end in one. Without
    // it the new record would join the torn one and both would be lost to the reader. With it,
    // only the torn line fails to parse.
    const Case cases[] = {
        {std::nullopt, "{\"text\":\"x\"}\n"},
        {"", "{\"text\":\"x\"}\n"},
        {"{\"text\":\"a\"}\n", "{\"text\":\"a\"}\n{\"text\":\"x\"}\n"},
        // A torn last line keeps its remains and the record starts below it.
        {"{\"text\":\"a", "{\"text\":\"a\n{\"text\":\"x\"}\n"},
    };
    for (const auto& c : cases) {
        // Removing the folder keeps cases apart and makes the first one also show that appending
        // creates both folder and file. nullopt stands for no file, an empty string for a file of
        // zero bytes.
        fs::remove_all(dir());
        if (c.before) write_file(dir() / "j.jsonl", *c.before);
        ASSERT_TRUE(files::append_jsonl("j", Note{"x"}));
        EXPECT_EQ(read_file(dir() / "j.jsonl"), c.after) << c.before.value_or("(missing)");
    }
}

TEST_F(Files, TextsAreNonAsciiAndEscapedAsJsonWants) {
    const Note odd{"\"quoted\" \\ back \u00e4\u2013 \n"};
    ASSERT_TRUE(files::append_jsonl("j", odd));
    // Letters outside ASCII are written as they are, while quotes, backslashes and the newline are
    // escaped. The newline matters most: written raw, it would split one record over two lines.
    EXPECT_EQ(read_file(dir() / "j.jsonl"), "{\"text\":\"\\\"quoted\\\" \\\\ back \u00e4\u2013 \\n\"}\n");
    auto back = files::read_jsonl<Note>("j");
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, std::vector<Note>{odd});
}

TEST_F(Files, NoHomeIsNoDataFolderAndTouchesNothing) {
    test_support::EnvGuard no_home("HOME", std::nullopt);
    // The lambda is generic because each call returns a different expected type. A failed ASSERT
    // inside it leaves only the lambda, so the remaining calls are still checked.
    auto check = [](const auto& r, const char* what) {
        ASSERT_FALSE(r) << what;
        EXPECT_EQ(r.error().kind, FileError::Kind::NoDataFolder) << what;
        EXPECT_EQ(r.error().text(), "no data folder") << what;
    };
    check(files::premium_dir(), "premium_dir");
    check(files::load_json<Note>("bag"), "load_json");
    check(files::save_json("bag", Note{"x"}), "save_json");
    check(files::read_jsonl<Note>("j"), "read_jsonl");
    check(files::append_jsonl("j", Note{"x"}), "append_jsonl");
    EXPECT_FALSE(fs::exists(dir()));
}

// Failures provoked by the shape of the folder, since the tests may run as root.
TEST_F(Files, InputOutputErrorsNameTheirKindAndLeaveTheOldFile) {
    // A file where the premium folder must be: nothing can be created below it.
    write_file(dir(), "not a folder");
    auto saved = files::save_json("bag", Note{"x"});
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind, FileError::Kind::Io);
    // The error names the folder, the step that failed, and not the file that was to be saved in
    // it.
    EXPECT_EQ(saved.error().path, dir());
    auto appended = files::append_jsonl("j", Note{"x"});
    ASSERT_FALSE(appended);
    EXPECT_EQ(appended.error().kind, FileError::Kind::Io);
    auto read = files::load_json<Note>("bag");
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().text(), "not a directory");
    // The plain file has to go first, since the next part creates a real folder at the same path.
    fs::remove(dir());

    // A folder where the file must be: reading, appending and replacing it all fail.
    fs::create_directories(dir() / "bag.json");
    auto loaded = files::load_json<Note>("bag");
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().text(), "is a directory");
    EXPECT_EQ(loaded.error().path, dir() / "bag.json");
    auto replaced = files::save_json("bag", Note{"x"});
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error().kind, FileError::Kind::Io);
    // The temporary file can be written here and only the replacement fails, because a file cannot
    // be renamed over a directory. The error names the final path, and the temporary file must be
    // gone afterwards.
    EXPECT_EQ(replaced.error().path, dir() / "bag.json");
    EXPECT_FALSE(fs::exists(dir() / "bag.json.tmp"));
    EXPECT_TRUE(fs::is_directory(dir() / "bag.json"));
    fs::create_directories(dir() / "j.jsonl");
    auto lines = files::read_jsonl<Note>("j");
    ASSERT_FALSE(lines);
    EXPECT_EQ(lines.error().text(), "is a directory");
    EXPECT_FALSE(files::append_jsonl("j", Note{"x"}));

    // A save that cannot write its temporary file (a full disk) keeps the old file.
    fs::remove_all(dir());
    ASSERT_TRUE(files::save_json("bag", Note{"old"}));
    {
        // Four bytes are fewer than the saved form needs, so the write fails partway. The block
        // ends the limit before the old file is read back.
        const test_support::FileSizeLimit full(4);
        ASSERT_FALSE(files::save_json("bag", Note{"new"}));
    }
    EXPECT_EQ(files::load_json<Note>("bag")->text, "old");
}

TEST(FileErrorTexts, IoKindsCarryNoNumberAndNoPath) {
    // The text depends on the error number alone. The path stays in its own field for callers that
    // want to show it.
    EXPECT_EQ(FileError::io(ENOENT, "/a/b").text(), "entity not found");
    EXPECT_EQ(FileError::io(EACCES, "/a/b").text(), "permission denied");
    EXPECT_EQ((FileError{FileError::Kind::NotJson, "bag"}).text(), "not JSON");
}

}  // namespace
