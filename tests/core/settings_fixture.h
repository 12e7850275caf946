#pragma once
// A temporary HOME for one test (restored afterwards) and the log lines written meanwhile.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace kestrin::testing_home {

class TempHome : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* h = std::getenv("HOME")) saved_ = h;
        std::string tmpl = (std::filesystem::temp_directory_path() / "kestrin-home-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        home = tmpl;
        ::setenv("HOME", home.c_str(), 1);
    }
    void TearDown() override {
        if (capturing_) ::testing::internal::GetCapturedStderr();
        if (saved_) ::setenv("HOME", saved_->c_str(), 1);
        else ::unsetenv("HOME");
        std::error_code ec;
        std::filesystem::permissions(home, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(home, ec);
    }

    std::filesystem::path support() const { return home / "Library/Application Support"; }
    std::filesystem::path data() const { return support() / "Kestrin Connect"; }

    static void write(const std::filesystem::path& p, const std::string& bytes) {
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    static std::optional<std::string> read(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        if (!in) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    void capture() {
        ::testing::internal::CaptureStderr();
        capturing_ = true;
    }
    // The captured log lines without their "HH:MM:SS " time.
    std::vector<std::string> lines() {
        capturing_ = false;
        std::istringstream in(::testing::internal::GetCapturedStderr());
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) out.push_back(line.size() >= 9 ? line.substr(9) : line);
        return out;
    }

    std::filesystem::path home;

private:
    std::optional<std::string> saved_;
    bool capturing_ = false;
};

}  // namespace kestrin::testing_home
