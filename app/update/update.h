#pragma once
// The application's update feed: "latest.json" fetched over HTTPS, its release record read and
// compared with the installed version and with the running macOS version it names.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/update/update.h"

namespace kestrin::app::update {

// The version of this application.
inline constexpr std::string_view VERSION = "2.0.0";
// Where the release record lives.
inline constexpr std::string_view FEED_URL = "https://kestrin-connect.com/latest.json";
// The overall limit of one request, and the most of a body that is read.
inline constexpr std::chrono::milliseconds FEED_TIMEOUT{10'000};
inline constexpr std::size_t BODY_LIMIT = 1'048'576;
// The only scheme the feed is fetched over, redirects included.
inline constexpr std::string_view HTTPS_ONLY = "https";

// The registered update source of the application.
struct LatestJsonSource final : kestrin::update::UpdateSource {
    std::string url{FEED_URL};
    std::chrono::milliseconds timeout = FEED_TIMEOUT;

    std::string installed() const override { return std::string(VERSION); }
    kestrin::update::CheckResult check() override { return latest(); }
    // fetch over https only, then newer_release with the installed and the macOS version.
    kestrin::update::CheckResult latest() const;
};

// GETs `url` with User-Agent "Kestrin-Connect/2.0.0" and Accept "application/json", within
// `timeout` for the whole request, following redirects, over the schemes in `schemes` only (a
// comma-separated list such as "https"; redirects are held to the same list). TLS peers are
// verified. Gives the body, at most BODY_LIMIT bytes of UTF-8 text, or a failure:
// "timeout: {detail}", "http status: {code}" for 400 to 599, "latest.json answered HTTP {code}"
// for any other status but 200, "the response body is larger than request limit: 1048576",
// "the response body is not UTF-8 text", or the client's own error text.
std::expected<std::string, std::string> fetch(std::string_view url, std::chrono::milliseconds timeout,
                                              std::string_view schemes);

// The running macOS version: the trimmed output of `<tool> -productVersion` when the tool runs
// and succeeds (no shell), else the empty text (not known, as on Linux).
std::string macos_version(const std::string& tool = "/usr/bin/sw_vers");

// Reads the feed record and decides, the first rule that applies:
// "latest.json is not valid JSON (line {}, column {})", "latest.json has an unexpected shape
// (line {}, column {})", "latest.json has no version", "latest.json has no url", "the version in
// latest.json is not a semantic version", "the url in latest.json is not an https address", "the
// app's own version {} is not a semantic version"; a pre-release or a version of no higher
// precedence than the installed one is nothing newer; then "min_macos" (when present) must be a
// dotted version ("the min_macos in latest.json is not a version") and, when the macOS version
// is known, not above it ("version {} needs macOS {}, this Mac runs {}"). Otherwise the release.
kestrin::update::CheckResult newer_release(std::string_view body, std::string_view installed,
                                           std::string_view macos_version);

// Dotted numbers ("14", "14.0.1"): each part an unsigned 64-bit decimal with an optional
// leading "+"; trailing zero parts dropped, so 14, 14.0 and 14.0.0 are equal. None when any part
// is empty, a sign alone, holds another character or overflows.
std::optional<std::vector<uint64_t>> parse_version_parts(std::string_view text);

// a > b, part by part from the left; of two lists where one is a prefix of the other, the
// longer is greater.
bool version_greater(const std::vector<uint64_t>& a, const std::vector<uint64_t>& b);

// ---- Semantic versions (Semantic Versioning 2.0.0) ----
struct SemVer {
    uint64_t major = 0;
    uint64_t minor = 0;
    uint64_t patch = 0;
    std::vector<std::string> pre;    // pre-release identifiers
    std::vector<std::string> build;  // build metadata identifiers
    std::string text() const;        // written out again: "2.1.0-beta.1+build.7"
};
// Strict syntax: three numbers without leading zeros or prefix, optional "-pre" and "+build".
std::optional<SemVer> parse_semver(std::string_view text);
// Precedence order (build metadata ignored): negative, zero or positive.
int compare_precedence(const SemVer& a, const SemVer& b);

}  // namespace kestrin::app::update
