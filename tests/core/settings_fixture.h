/*
 * Redirects stderr on request, so a test can compare log output line by line: capture() starts it,
 * and lines() ends it and returns the text. The two are called in pairs, because GoogleTest allows
 * only one stderr capture at a time.
 */
#pragma once
// A temporary HOME for one test (restored afterwards) and the log lines written meanwhile.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/temp_home.h"

namespace kestrin::testing_home {

class TempHome : public ::testing::Test {
protected:
    void TearDown() override {
        // Ends a capture that a test left open by returning early, as a failed ASSERT does;
        // otherwise the next capture would abort.
        if (capturing_) ::testing::internal::GetCapturedStderr();
    }

    std::filesystem::path support() const { return temp_home.support(); }
    std::filesystem::path data() const { return temp_home.data(); }

    static void write(const std::filesystem::path& p, const std::string& bytes) { test_support::write_file(p, bytes); }
    static std::optional<std::string> read(const std::filesystem::path& p) { return test_support::read_file(p); }

    void capture() {
        ::testing::internal::CaptureStderr();
        capturing_ = true;
    }
    // The captured log lines without their "HH:MM:SS " time.
    std::vector<std::string> lines() {
        capturing_ = false;
        std::istringstream in(::testing::internal::GetCapturedStderr());
        std::vector<std::string> out;
        // The time takes 9 characters; shorter lines are kept whole.
        for (std::string line; std::getline(in, line);) out.push_back(line.size() >= 9 ? line.substr(9) : line);
        return out;
    }

    test_support::TempHome temp_home;
    const std::filesystem::path home = temp_home.path();

private:
    bool capturing_ = false;
};

}  // namespace kestrin::testing_home
