// Whole-file replacement: the new file takes the replaced one's mode, and a replacement that fails
// leaves the target as it was and no temporary file beside it.
#include "core/files/files.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "readdir_fault.h"
#include "support/temp_home.h"

namespace {

namespace fs = std::filesystem;
using namespace kestrin;

unsigned mode_of(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

std::string read(const fs::path& path) { return files::read_all(path).value_or("<unreadable>"); }

TEST(FilesReplace, TheNewFileKeepsTheModeOfTheOneItReplaces) {
    // 0600 is what a private history or settings file has; none of these may widen or narrow.
    for (unsigned mode : {0600u, 0640u, 0644u, 0660u, 0666u, 0400u}) {
        SCOPED_TRACE(mode);
        test_support::TempDir dir;
        const fs::path target = dir.path() / "shots.jsonl";
        ASSERT_TRUE(files::write_synced(target, "old\n"));
        ASSERT_EQ(::chmod(target.c_str(), mode), 0);
        ASSERT_TRUE(files::replace(target, dir.path() / "shots.jsonl.tmp", "new\n"));
        EXPECT_EQ(read(target), "new\n");
        EXPECT_EQ(mode_of(target), mode);
        EXPECT_FALSE(fs::exists(dir.path() / "shots.jsonl.tmp"));
    }
}

TEST(FilesReplace, ANewFileGetsTheModeOfAnyNewFile) {
    test_support::TempDir dir;
    ASSERT_TRUE(files::write_synced(dir.path() / "usual", ""));
    // A leftover temporary file of another mode passes on neither its mode nor its bytes.
    ASSERT_TRUE(files::write_synced(dir.path() / "settings.json.tmp", "leftover, longer than the new text"));
    ASSERT_EQ(::chmod((dir.path() / "settings.json.tmp").c_str(), 0604), 0);
    ASSERT_TRUE(files::replace(dir.path() / "settings.json", dir.path() / "settings.json.tmp", "{}"));
    EXPECT_EQ(read(dir.path() / "settings.json"), "{}");
    EXPECT_EQ(mode_of(dir.path() / "settings.json"), mode_of(dir.path() / "usual"));
}

TEST(FilesReplace, AFailedReplacementLeavesNoTemporaryFile) {
    struct Case {
        const char* what;
        void (*prepare)(const fs::path& dir);
        int error;
    };
    const Case cases[] = {
        // The rename fails: a folder stands where the file goes.
        {"target is a folder", [](const fs::path& dir) { fs::create_directory(dir / "settings.json.bad"); }, EISDIR},
        // Writing fails: the temporary file's name is taken by a folder, which stays.
        {"temporary name is a folder", [](const fs::path& dir) { fs::create_directory(dir / "settings.json.bad.tmp"); },
         EISDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test_support::TempDir dir;
        c.prepare(dir.path());
        const bool tmp_was_folder = fs::is_directory(dir.path() / "settings.json.bad.tmp");
        auto r = files::replace(dir.path() / "settings.json.bad", dir.path() / "settings.json.bad.tmp", "{\"debug\": ");
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), files::os_error(c.error));
        EXPECT_EQ(fs::is_directory(dir.path() / "settings.json.bad.tmp"), tmp_was_folder);
        EXPECT_EQ(fs::exists(dir.path() / "settings.json.bad.tmp"), tmp_was_folder);
    }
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

}  // namespace
