// Whole-file replacement: the new file takes the replaced one's mode, a replacement that fails
// leaves the target as it was and no temporary file beside it, and nothing planted beside the
// target is written through. Reads take only regular files and never wait.
#include "core/files/files.h"
#include "core/files/lines.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "core/settings/settings.h"
#include "core/ui/explorer/explorer.h"
#include "readdir_fault.h"
#include "support/file_size_limit.h"
#include "support/temp_home.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrin;

unsigned mode_of(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::string read(const fs::path& path) { return files::read_all(path).value_or("<unreadable>"); }

// The names in a folder, sorted.
std::vector<std::string> names(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(dir)) out.push_back(entry.path().filename().native());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(FilesReplace, TheNewFileKeepsTheModeOfTheOneItReplaces) {
    // 0600 is what a private history or settings file has; none of these may widen or narrow.
    for (unsigned mode : {0600u, 0640u, 0644u, 0660u, 0666u, 0400u}) {
        SCOPED_TRACE(mode);
        test_support::TempDir dir;
        const fs::path target = dir.path() / "shots.jsonl";
        ASSERT_TRUE(files::replace(target, "old\n"));
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        ASSERT_TRUE(files::replace(target, "new\n"));
        EXPECT_EQ(read(target), "new\n");
        EXPECT_EQ(mode_of(target), mode);
        EXPECT_EQ(names(dir.path()), std::vector<std::string>{"shots.jsonl"});
    }
}

TEST(FilesReplace, ANewFileGetsTheModeOfAnyNewFileOrTheOneAskedFor) {
    test_support::TempDir dir;
    test_support::write_file(dir.path() / "usual", "");
    // A leftover of the old temporary name, of another mode, passes on neither its mode nor its bytes.
    test_support::write_file(dir.path() / "settings.json.tmp", "leftover, longer than the new text");
    ASSERT_EQ(::chmod((dir.path() / "settings.json.tmp").c_str(), 0604), 0);
    ASSERT_TRUE(files::replace(dir.path() / "settings.json", "{}"));
    EXPECT_EQ(read(dir.path() / "settings.json"), "{}");
    EXPECT_EQ(mode_of(dir.path() / "settings.json"), mode_of(dir.path() / "usual"));
    // A copy of a private file is as private, whatever the file it replaces had.
    ASSERT_TRUE(files::replace(dir.path() / "settings.json", "[]", 0600u));
    EXPECT_EQ(mode_of(dir.path() / "settings.json"), 0600u);
}

TEST(FilesReplace, AFailedReplacementLeavesTheTargetAndNoTemporaryFile) {
    struct Case {
        const char* what;
        const char* target;
        bool full;  // writing fails, as on a full disk
        int error;
    };
    const Case cases[] = {
        // The rename fails: a folder stands where the file goes.
        {"target is a folder", "settings.json.bad", false, EISDIR},
        {"write fails", "settings.json", true, EFBIG},
        {"folder missing", "gone/settings.json", false, ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::TempDir dir;
        test_support::write_file(dir.path() / "settings.json", "old");
        fs::create_directories(dir.path() / "settings.json.bad" / "inside");
        const auto before = names(dir.path());
        std::expected<void, std::string> r;
        {
            std::optional<test_support::FileSizeLimit> limit;
            if (c.full) limit.emplace(2);
            r = files::replace(dir.path() / c.target, "{\"debug\": true}");
        }
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), files::os_error(c.error));
        EXPECT_EQ(names(dir.path()), before);
        EXPECT_EQ(read(dir.path() / "settings.json"), "old");
        EXPECT_TRUE(fs::is_directory(dir.path() / "settings.json.bad" / "inside"));
    }
}

TEST(FilesReplace, ALinkPlantedBesideTheTargetIsNeverWrittenThrough) {
    // Another process keeps planting links to the player's file at the names a writer could take
    // for its temporary file, and at the target itself, while a thousand saves run: the settings,
    // a CSV export, and the replacement they share.
    test_support::TempHome home;
    const fs::path victim = home.path() / "victim.txt";
    const fs::path data = home.data();
    const fs::path csv = home.path() / "range.csv";
    struct Writer {
        const char* what;
        fs::path target;
        std::vector<fs::path> planted;
        std::function<bool(int)> save;
    };
    const Writer writers[] = {
        {"settings", data / "settings.json", {data / "settings.json.tmp", data / ".settings.json.tmp"},
         [](int i) {
             settings::Settings s;
             s.gspro_addr = fmt::format("10.0.0.{}:921", i % 250);
             return s.save().has_value();
         }},
        {"CSV export", csv, {home.path() / ".range.csv.tmp"},
         [&](int i) { return ui::explorer::write_export(csv, fmt::format("row {}\n", i)).has_value(); }},
        {"replacement", data / "bag.json", {data / "bag.json.tmp", data / ".bag.json.tmp"},
         [&](int i) { return files::replace(data / "bag.json", fmt::format("{}", i)).has_value(); }},
    };
    fs::create_directories(data);
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.what);
        test_support::write_file(victim, "the player's own file");
        ASSERT_EQ(::chmod(victim.c_str(), 0600), 0);
        std::atomic<bool> done{false};
        std::thread planter([&] {
            while (!done.load()) {
                for (const fs::path& p : w.planted) {
                    std::error_code ec;
                    fs::remove(p, ec);
                    fs::create_symlink(victim, p, ec);
                }
                std::error_code ec;
                fs::create_symlink(victim, w.target, ec);  // only where no target is yet
            }
        });
        int failed = 0, links = 0;
        for (int i = 0; i < 1000; ++i) {
            if (!w.save(i)) ++failed;
            // A link planted before the first save is replaced, never followed.
            struct stat st {};
            if (::lstat(w.target.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) ++links;
        }
        done = true;
        planter.join();
        EXPECT_EQ(failed, 0);
        EXPECT_EQ(links, 0);
        EXPECT_EQ(read(victim), "the player's own file");
        EXPECT_EQ(mode_of(victim), 0600u);
        for (const fs::path& p : w.planted) fs::remove(p);
    }
    // Every temporary file went.
    EXPECT_EQ(names(data), (std::vector<std::string>{"bag.json", "settings.json"}));
}

TEST(FilesReplace, ANameUpToTheLimitIsWrittenThroughAShortTemporaryName) {
    test_support::TempDir dir;
    const long limit = ::pathconf(dir.path().c_str(), _PC_NAME_MAX);
    ASSERT_GT(limit, 16);
    for (long length = limit - 8; length <= limit; ++length) {
        SCOPED_TRACE(length);
        const fs::path target = dir.path() / (std::string(static_cast<size_t>(length) - 4, 'n') + ".csv");
        ASSERT_TRUE(files::replace(target, "a,b\n"));
        EXPECT_EQ(read(target), "a,b\n");
    }
    const auto too_long = files::replace(dir.path() / std::string(static_cast<size_t>(limit) + 1, 'n'), "x");
    ASSERT_FALSE(too_long);
    EXPECT_EQ(too_long.error(), files::os_error(ENAMETOOLONG));
    EXPECT_EQ(names(dir.path()).size(), 9u);
}

// ---- Reading ----

TEST(FilesRead, OnlyRegularFilesAreReadAndNoneIsWaitedFor) {
    test_support::TempDir dir;
    const fs::path fifo = dir.path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", dir.path() / "zero");
    fs::create_directory(dir.path() / "folder");
    test_support::write_file(dir.path() / "file", "12345");
    struct Case {
        const char* name;
        int error;  // 0: read
    };
    for (const Case c : {Case{"fifo", EINVAL}, Case{"zero", EINVAL}, Case{"folder", EISDIR}, Case{"file", 0},
                         Case{"missing", ENOENT}}) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir.path() / c.name;
        // A reader that waits for a writer is released after a while, and fails the test.
        auto all = std::async(std::launch::async, [&] { return files::read_all_errno(path); });
        if (all.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << "the read waits";
            const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) ::close(fd);
        }
        const auto read_all = all.get();
        const auto limited = files::read_regular_errno(path, 4);
        const auto by_lines = files::LineFile::open(path);
        if (c.error == 0) {
            EXPECT_EQ(read_all, "12345");
            EXPECT_EQ(limited, std::unexpected(EFBIG));
            EXPECT_EQ(files::read_regular_errno(path, 5), "12345");
            ASSERT_TRUE(by_lines);
            EXPECT_EQ(by_lines->size(), 5u);
        } else {
            EXPECT_EQ(read_all, std::unexpected(c.error));
            EXPECT_EQ(limited, std::unexpected(c.error));
            EXPECT_EQ(by_lines ? 0 : by_lines.error(), c.error);
        }
    }
    EXPECT_EQ(files::read_error(EINVAL), "not a regular file");
    EXPECT_EQ(files::read_error(EACCES), files::os_error(EACCES));
}

// ---- Listing a folder ----

TEST(FilesList, AnEntryThatCannotBeReadCostsOnlyItself) {
    test_support::TempDir dir;
    std::vector<std::string> names{"a", "b.app", "c", "folder"};
    for (const auto& n : names) test_support::write_file(dir.path() / n, "x");
    fs::create_directory(dir.path() / "folder2");
    names.push_back("folder2");

    test_support::ReaddirFault fault(dir.path());
    const auto listed = files::list_folder(dir.path());
    ASSERT_TRUE(listed);
    // The first entry the system gave failed to read; every entry after it is still there.
    const std::string lost = fault.swallowed();
    ASSERT_FALSE(lost.empty());
    std::vector<std::string> want;
    for (const auto& n : names)
        if (n != lost) want.push_back(n);
    std::vector<std::string> got;
    for (const auto& p : *listed) {
        EXPECT_EQ(p.parent_path(), dir.path());
        got.push_back(p.filename().native());
    }
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
}

TEST(FilesList, AFolderThatCannotBeOpenedIsAnError) {
    test_support::TempDir dir;
    test_support::write_file(dir.path() / "file", "x");
    EXPECT_EQ(files::list_folder(dir.path() / "missing").error(), files::os_error(ENOENT));
    EXPECT_EQ(files::list_folder(dir.path() / "file").error(), files::os_error(ENOTDIR));
    EXPECT_EQ(files::list_folder(dir.path())->size(), 1u);
}

// ---- Reading by lines ---------------------------------------------------------------------------

// The lines of a pass are those for_each_line finds in the same bytes, wherever the windows fall;
// a line longer than the pass allows (a run of zero bytes where writes were lost, a string that
// never ends) is counted and passed over, and the pass never holds more than its window or the
// longest line it allows.
TEST(FilesLineFile, ALineLongerThanAllowedIsPassedOverWithoutBeingHeld) {
    const size_t window = files::LineFile::WINDOW_BYTES;
    const std::string zeros(8 * 1024 * 1024, '\0');
    const std::string long_x(200'000, 'x');
    struct Case {
        const char* name;
        std::string bytes;
        size_t max_line;
        size_t too_long;
    };
    // Lines of 0 to 2,999 bytes, some of them ending in a carriage return, over several windows.
    std::string many;
    size_t many_over_1000 = 0;
    for (size_t n = 0; many.size() < 5 * window; ++n) {
        many += std::string(n * 37 % 3000, static_cast<char>('a' + n % 26)) + (n % 7 ? "\n" : "\r\n");
        many_over_1000 += n * 37 % 3000 > 1000;
    }
    const Case cases[] = {
        {"zero bytes between lines", "first\r\n" + zeros + "\nsecond\n" + long_x + "\nlast", 250'000, 1},
        {"zero bytes first and last, no final line feed", zeros + "\nmiddle\n" + zeros, 250'000, 2},
        {"lines of the limit and one byte more", long_x + "\n" + long_x + "y\n" + long_x + "\r\n", 200'000, 1},
        {"a long line ending in the last window", "a\n" + zeros + "\n", 100, 1},
        {"short lines over several windows", many, 3000, 0},
        {"the same with a limit below some of them", many, 1000, many_over_1000},
        {"nothing but line feeds", std::string(3 * window, '\n'), 10, 0},
    };
    test_support::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::write_file(dir.path() / "lines", c.bytes);
        auto file = files::LineFile::open(dir.path() / "lines");
        ASSERT_TRUE(file);
        // A line as its length, its first and its last bytes, so that a failure prints little.
        const auto brief = [](std::string_view line) {
            return fmt::format("{}:{:?}…{:?}", line.size(), line.substr(0, 8), line.substr(line.size() - std::min<size_t>(line.size(), 8)));
        };
        std::vector<std::string> want;
        size_t too_long = 0;
        files::for_each_line(c.bytes, [&](std::string_view line) {
            if (line.size() > c.max_line) ++too_long;
            else want.push_back(brief(line));
        });
        EXPECT_EQ(too_long, c.too_long);
        std::vector<std::string> got;
        const files::LinePass pass =
            file->lines(0, file->size(), c.max_line, {}, [&](std::string_view line) { got.push_back(brief(line)); });
        EXPECT_EQ(got, want);
        EXPECT_EQ(pass.too_long, too_long);
        EXPECT_LE(pass.held, std::max(window, c.max_line + 2));
        EXPECT_FALSE(pass.stopped);
    }
}

// A stop ends a pass at its next window, and the search for a line start too.
TEST(FilesLineFile, AStopEndsAPassAtItsNextWindow) {
    test_support::TempDir dir;
    const std::string line(99, 'a');
    std::string bytes;
    for (int i = 0; i < 20'000; ++i) bytes += line + "\n";
    test_support::write_file(dir.path() / "lines", bytes);
    auto file = files::LineFile::open(dir.path() / "lines");
    ASSERT_TRUE(file);
    std::stop_source stop;
    size_t seen = 0;
    const files::LinePass pass = file->lines(0, file->size(), 1000, stop.get_token(), [&](std::string_view) {
        ++seen;
        stop.request_stop();
    });
    EXPECT_TRUE(pass.stopped);
    EXPECT_GE(seen, 1u);
    EXPECT_LE(seen, files::LineFile::WINDOW_BYTES / 100 + 1);
    EXPECT_EQ(file->line_start(150, stop.get_token()), std::nullopt);
    EXPECT_EQ(file->line_start(150), 200u);
}

}  // namespace
