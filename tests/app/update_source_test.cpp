/*
 * Checks how the app learns of a newer release: fetching latest.json over HTTP, judging the record
 * against the installed version and the Mac's system version, and reading that system version from
 * a command line tool. The fetch tests talk to HttpServer, a one-thread server on loopback whose
 * handler picks each answer and whose request list shows what the client really sent. The release
 * tests need no network: feed() builds a record, and newer_release()'s result is compared with one
 * made by newer(), nothing() or failure(). A CheckResult thus has three outcomes, and "nothing
 * newer" is a success, not an error.
 */
#include "app/update/update.h"

#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/loopback.h"
#include "support/temp_home.h"

namespace kestrin::update {
// Readable failure output for check results.
void PrintTo(const CheckResult& r, std::ostream* os) {
    // The outer level has to be asked first: only a result that did not fail holds the optional
    // that the second branch looks into.
    if (!r) {
        *os << "failure \"" << r.error() << "\"";
    } else if (!*r) {
        *os << "nothing newer";
    } else {
        *os << "release " << (*r)->version << " at " << (*r)->url;
    }
}
}  // namespace kestrin::update

using namespace kestrin;
using namespace kestrin::app::update;
using namespace std::chrono_literals;
using kestrin::update::CheckResult;
using kestrin::update::Release;

namespace {

// ---- A tiny HTTP server on 127.0.0.1 ----

struct Answer {
    // Sent exactly as it stands, so it must be a whole HTTP response with status line and headers;
    // http() builds one.
    std::string raw;    // the bytes written back
    bool hang = false;  // write nothing and hold the connection until the server stops
};

// Each line in extra_headers must bring its own \r\n, as the format adds only the blank line that
// ends the headers. With "Location: x\r\n" the text runs "Connection: close\r\nLocation:
// x\r\n\r\n" and then the body. Content-Length is taken from the body, so the client can tell a
// complete answer from one cut short.
Answer http(int status, std::string_view body = {}, std::string_view extra_headers = {}) {
    return {fmt::format("HTTP/1.1 {} Status\r\nContent-Length: {}\r\nConnection: close\r\n{}\r\n{}", status,
                        body.size(), extra_headers, body)};
}

// Serves one connection after another on a single thread, one request each. The handler runs on
// that thread without the lock held, so what it captures by reference must be set before the first
// request and stay valid while requests can come. A hanging answer blocks every later connection
// until the server is destroyed.
class HttpServer {
public:
    using Handler = std::function<Answer(const std::string& request)>;

    explicit HttpServer(Handler handler)
        : handler_(std::move(handler)), listener_(test_support::LoopbackListener::Start::Listening, 8) {
        // Started in the body rather than the initialiser list because mu_, cv_, stop_ and
        // requests_ are declared after thread_ and would not be constructed yet when serve() uses
        // them.
        thread_ = std::thread([this] { serve(); });
    }

    ~HttpServer() {
        {
            // Set under the lock so that a hanging serve() cannot check stop_, miss the
            // notification and then sleep for good.
            std::lock_guard l(mu_);
            stop_ = true;
        }
        // Frees a connection held by a hanging answer. serve() then closes it and goes back to
        // accept, which the shutdown below makes fail, so the join can finish. The listener itself
        // is destroyed only after this body, when the thread no longer uses its descriptor.
        cv_.notify_all();
        shutdown(listener_.fd(), SHUT_RDWR);  // wakes accept
        thread_.join();
    }

    std::string url(std::string_view path = "/latest.json") const {
        return fmt::format("http://{}{}", listener_.address(), path);
    }
    int port() const { return listener_.port(); }
    // Returns a copy, so a test can look through it while the server thread goes on adding
    // requests.
    std::vector<std::string> requests() {
        std::lock_guard l(mu_);
        return requests_;
    }

private:
    void serve() {
        for (;;) {
            int c = accept(listener_.fd(), nullptr, nullptr);
            // The normal way out, after the destructor's shutdown. Any other accept error ends the
            // server just the same.
            if (c < 0) return;
            std::string request;
            char buf[4096];
            // A request may arrive in several pieces, so it is read up to the blank line after its
            // headers. If the client closes earlier, what came so far, even an empty string, is
            // still recorded and given to the handler.
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t n = read(c, buf, sizeof buf);
                if (n <= 0) break;
                request.append(buf, static_cast<size_t>(n));
            }
            {
                // Recorded before the answer is sent, so a test whose fetch() got its answer finds
                // the request in requests() without waiting.
                std::lock_guard l(mu_);
                requests_.push_back(request);
            }
            Answer answer = handler_(request);
            if (answer.hang) {
                std::unique_lock l(mu_);
                cv_.wait(l, [&] { return stop_; });
            } else {
                size_t at = 0;
                while (at < answer.raw.size()) {
                    // send may take only part of a large body, hence the loop. MSG_NOSIGNAL turns
                    // a client that has hung up, as one may on a body over the limit, into an
                    // error return; otherwise SIGPIPE would end the whole test program.
                    ssize_t n = send(c, answer.raw.data() + at, answer.raw.size() - at, MSG_NOSIGNAL);
                    if (n <= 0) break;
                    at += static_cast<size_t>(n);
                }
            }
            close(c);
        }
    }

    Handler handler_;
    test_support::LoopbackListener listener_;
    std::thread thread_;
    // Guards stop_ and requests_, which the test's thread and the server's thread share.
    std::mutex mu_;
    std::condition_variable cv_;
    bool stop_ = false;
    std::vector<std::string> requests_;
};

// The test server speaks plain HTTP; production passes HTTPS_ONLY.
constexpr std::string_view LOOPBACK_SCHEMES = "http";

const std::string FEED = R"({"version":"2.0.1","url":"https://kestrin.example/2.0.1","notes":"Fixes"})";

}  // namespace

// ---- Fetching ----

TEST(UpdateFetch, GetsTheBodyWithTheClientsHeaders) {
    HttpServer server([](const std::string&) { return http(200, FEED, "Content-Type: application/json\r\n"); });
    auto body = fetch(server.url(), 10s, LOOPBACK_SCHEMES);
    ASSERT_TRUE(body.has_value()) << body.error();
    EXPECT_EQ(*body, FEED);
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].rfind("GET /latest.json HTTP/1.1\r\n", 0), 0u) << requests[0];
    // The leading \r\n ties the match to the start of a header line, and the closing one to its
    // end, so a longer value would not pass.
    EXPECT_NE(requests[0].find("\r\nUser-Agent: Kestrin-Connect/2.0.0\r\n"), std::string::npos) << requests[0];
    EXPECT_NE(requests[0].find("\r\nAccept: application/json\r\n"), std::string::npos) << requests[0];
}

TEST(UpdateFetch, StatusOtherThan200Fails) {
    // Two forms of error text: statuses from 400 up give "http status: N", while others that are
    // not 200 name the file and the status, even 201, which carries a body here.
    const std::pair<int, std::string> cases[] = {
        {204, "latest.json answered HTTP 204"}, {304, "latest.json answered HTTP 304"},
        {302, "latest.json answered HTTP 302"},  // a redirect without a place to go
        {201, "latest.json answered HTTP 201"}, {400, "http status: 400"},
        {404, "http status: 404"},              {500, "http status: 500"},
        {599, "http status: 599"},
    };
    for (const auto& [status, error] : cases) {
        // 204 and 304 responses have no body in HTTP, so these two are sent without one.
        HttpServer server([status](const std::string&) { return http(status, status == 204 || status == 304 ? "" : FEED); });
        auto body = fetch(server.url(), 10s, LOOPBACK_SCHEMES);
        ASSERT_FALSE(body.has_value()) << status;
        EXPECT_EQ(body.error(), error);
    }
}

TEST(UpdateFetch, BodyIsReadUpToOneMebibyte) {
    // The limit is inclusive: 1048576 bytes pass and 1048577 fail with an error, instead of being
    // cut to size.
    const std::string exact(BODY_LIMIT, 'x');
    HttpServer fits([&](const std::string&) { return http(200, exact); });
    auto body = fetch(fits.url(), 10s, LOOPBACK_SCHEMES);
    ASSERT_TRUE(body.has_value()) << body.error();
    EXPECT_EQ(body->size(), BODY_LIMIT);

    const std::string over(BODY_LIMIT + 1, 'x');
    HttpServer too_long([&](const std::string&) { return http(200, over); });
    body = fetch(too_long.url(), 10s, LOOPBACK_SCHEMES);
    ASSERT_FALSE(body.has_value());
    EXPECT_EQ(body.error(), "the response body is larger than request limit: 1048576");
}

TEST(UpdateFetch, SilentServerEndsAtTheTimeLimit) {
    // The request is read but never answered, so only fetch()'s own 300 ms limit can end the call.
    // The server's destructor then releases the held connection.
    HttpServer server([](const std::string&) { return Answer{.hang = true}; });
    auto body = fetch(server.url(), 300ms, LOOPBACK_SCHEMES);
    ASSERT_FALSE(body.has_value());
    EXPECT_EQ(body.error().rfind("timeout: ", 0), 0u) << body.error();
}

TEST(UpdateFetch, BodyThatIsNotUtf8Fails) {
    // The byte 0xFF occurs nowhere in valid UTF-8. The status and headers are in order, so the
    // body's encoding alone causes the failure.
    HttpServer server([](const std::string&) { return http(200, "{\"version\":\"\xFF\"}"); });
    auto body = fetch(server.url(), 10s, LOOPBACK_SCHEMES);
    ASSERT_FALSE(body.has_value());
    EXPECT_EQ(body.error(), "the response body is not UTF-8 text");
}

TEST(UpdateFetch, HttpsOnlyRefusesAPlainHttpAddressWithoutConnecting) {
    // The server would give a good answer if asked, so the empty request list below shows that the
    // scheme was refused before any request, not that the server failed.
    HttpServer server([](const std::string&) { return http(200, FEED); });
    auto body = fetch(server.url(), 10s, HTTPS_ONLY);
    ASSERT_FALSE(body.has_value());
    EXPECT_FALSE(body.error().empty());
    EXPECT_TRUE(server.requests().empty());

    LatestJsonSource source;
    EXPECT_EQ(source.url, "https://kestrin-connect.com/latest.json");
    EXPECT_EQ(source.timeout, 10s);
    // With the defaults checked, only the address is swapped, to show that check() itself refuses
    // plain http as well.
    source.url = server.url();
    auto answer = source.check();
    ASSERT_FALSE(answer.has_value());
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(source.installed(), "2.0.0");
}

TEST(UpdateFetch, RedirectsAreFollowedOnlyToAllowedSchemes) {
    std::unique_ptr<HttpServer> server;
    int port = 0;
    // The port is captured by reference because it is known only once the server exists. It is
    // filled in below before the first fetch, and the handler runs only when a request comes.
    server = std::make_unique<HttpServer>([&port](const std::string& request) {
        if (request.starts_with("GET /latest.json ")) {
            return http(302, "", fmt::format("Location: http://127.0.0.1:{}/moved.json\r\n", port));
        }
        if (request.starts_with("GET /to-https ")) {
            return http(302, "", fmt::format("Location: https://127.0.0.1:{}/moved.json\r\n", port));
        }
        return http(200, FEED);
    });
    port = server->port();
    auto body = fetch(server->url(), 10s, LOOPBACK_SCHEMES);
    ASSERT_TRUE(body.has_value()) << body.error();
    EXPECT_EQ(*body, FEED);

    // A redirect to a scheme outside the list is not followed.
    body = fetch(server->url("/to-https"), 10s, LOOPBACK_SCHEMES);
    ASSERT_FALSE(body.has_value());
    // Three requests: /latest.json, the /moved.json it led to, and /to-https. The https address
    // points at this same server, so following it would have shown up as a fourth.
    EXPECT_EQ(server->requests().size(), 3u);
}

// ---- The release record ----

namespace {

std::string feed(std::string_view version, std::string_view url = "https://kestrin.example/r",
                 std::string_view extra = "") {
    return fmt::format(R"({{"version":"{}","url":"{}"{}}})", version, url, extra);
}

// Carries the same address as feed()'s default, so the two match only while both keep it.
CheckResult newer(std::string_view version) { return Release{std::string(version), "https://kestrin.example/r"}; }
CheckResult nothing() { return std::optional<Release>{}; }
CheckResult failure(std::string text) { return std::unexpected(std::move(text)); }

}  // namespace

TEST(UpdateRelease, VersionsAgainstTheInstalledOne) {
    struct Case {
        std::string body;
        CheckResult expected;
    };
    // Numbers are compared as numbers: 10.0.0 is newer than 2.0.0, though as text it would sort
    // before it. Leading zeros, a "v", a missing third number, an empty suffix and a number beyond
    // 64 bits are failures, not "nothing newer".
    const Case cases[] = {
        {feed("2.0.0"), nothing()},
        {feed("2.0.1"), newer("2.0.1")},
        {feed("2.1.0"), newer("2.1.0")},
        {feed("10.0.0"), newer("10.0.0")},
        {feed("2.1.0-beta.1"), nothing()},  // pre-releases are never offered
        {feed("2.0.0+build.7"), nothing()},  // build metadata has no precedence
        {feed("2.0.1+build.7"), newer("2.0.1+build.7")},
        {feed("1.9.9"), nothing()},
        {feed("2.0"), failure("the version in latest.json is not a semantic version")},
        {feed("v2.0.1"), failure("the version in latest.json is not a semantic version")},
        {feed("02.0.1"), failure("the version in latest.json is not a semantic version")},
        {feed("2.0.1-01"), failure("the version in latest.json is not a semantic version")},
        {feed("2.0.1-"), failure("the version in latest.json is not a semantic version")},
        {feed("2.0.1+"), failure("the version in latest.json is not a semantic version")},
        {feed("99999999999999999999.0.0"), failure("the version in latest.json is not a semantic version")},
    };
    for (const auto& c : cases) EXPECT_EQ(newer_release(c.body, "2.0.0", ""), c.expected) << c.body;
}

TEST(UpdateRelease, InstalledPreReleaseIsOlderThanItsRelease) {
    // 2.0.0-rc.1 ranks below 2.0.0, so someone running the candidate is offered the final release.
    // An installed version that cannot be parsed is reported as an error.
    EXPECT_EQ(newer_release(feed("2.0.0"), "2.0.0-rc.1", ""), newer("2.0.0"));
    EXPECT_EQ(newer_release(feed("2.0.0"), "2.0", ""), failure("the app's own version 2.0 is not a semantic version"));
}

TEST(UpdateRelease, AddressMustBeHttpsWithoutBlanksOrControls) {
    // The doubled backslashes reach the parser as JSON escapes, so the check is made on the
    // decoded characters. The scheme must be in lower case, and letters outside ASCII such as ä
    // are allowed.
    const std::pair<std::string, bool> cases[] = {
        {"https://kestrin.example/r", true},
        {"http://kestrin.example/r", false},
        {"HTTPS://kestrin.example/r", false},
        {"https://kestrin.example/a b", false},
        {"https://kestrin.example/a\\tb", false},
        {"https://kestrin.example/a\\u0085b", false},   // next line
        {"https://kestrin.example/a\\u00a0b", false},   // no-break space
        {"https://kestrin.example/a\\u3000b", false},   // ideographic space
        {"https://kestrin.example/a\\u009fb", false},   // C1 control
        {"https://kestrin.example/\\u00e4", true},
        {"javascript:alert(1)", false},
    };
    for (const auto& [url, ok] : cases) {
        // Checked before the versions: an older release with a bad address fails too.
        for (std::string_view version : {"2.0.1", "1.0.0"}) {
            auto r = newer_release(feed(version, url), "2.0.0", "");
            if (ok) {
                // Only success is asked for here, because 2.0.1 yields a release and 1.0.0 yields
                // nothing newer.
                EXPECT_TRUE(r.has_value()) << url;
            } else {
                EXPECT_EQ(r, failure("the url in latest.json is not an https address")) << url << " " << version;
            }
        }
    }
}

TEST(UpdateRelease, MinimumMacosIsCheckedOnlyForANewerVersion) {
    struct Case {
        std::string version;
        std::string min_macos;
        std::string macos;
        CheckResult expected;
    };
    // 14.1 against 14.0.1 is decided at the second number, 1 over 0, so that Mac is too old. A
    // system version that cannot be read skips the check, but an unreadable min_macos fails,
    // though only once the version is newer: with 2.0.0 it is not looked at.
    const Case cases[] = {
        {"2.0.1", "14", "14.0.1", newer("2.0.1")},
        {"2.0.1", "14.0.1", "14.0.1", newer("2.0.1")},
        {"2.0.1", "14.1", "14.0.1", failure("version 2.0.1 needs macOS 14.1, this Mac runs 14.0.1")},
        {"2.0.1", "14.1", "", newer("2.0.1")},         // not known: no check
        {"2.0.1", "14.1", "Sonoma", newer("2.0.1")},
        {"2.0.1", "fourteen", "14.0.1", failure("the min_macos in latest.json is not a version")},
        {"2.0.0", "fourteen", "14.0.1", nothing()},
        {"2.0.1", "", "14.0.1", failure("the min_macos in latest.json is not a version")},
    };
    for (const auto& c : cases) {
        auto body = feed(c.version, "https://kestrin.example/r", fmt::format(R"(,"min_macos":"{}")", c.min_macos));
        EXPECT_EQ(newer_release(body, "2.0.0", c.macos), c.expected) << c.min_macos << " on " << c.macos;
    }
    // A null min_macos counts as absent.
    EXPECT_EQ(newer_release(feed("2.0.1", "https://kestrin.example/r", R"(,"min_macos":null)"), "2.0.0", "13"),
              newer("2.0.1"));
}

TEST(UpdateRelease, RecordFormAndItsFaults) {
    struct Case {
        std::string body;
        CheckResult expected;
    };
    const std::string notes(100'000, 'n');
    // The record may be an object or an array of exactly four values. Unknown keys are ignored,
    // even when repeated, but a repeated version is an error. Columns count from 1: in
    // {"version":2.1 the brace is 1, the key 2 to 10 and the colon 11, so the wrong value is
    // reported at column 12.
    const Case cases[] = {
        {R"({"version":"2.0.1","url":"https://kestrin.example/r","notes":")" + notes + R"(","extra":[1,{}]})",
         newer("2.0.1")},
        {R"(["2.0.1","https://kestrin.example/r",null,null])", newer("2.0.1")},
        {R"({"url":"https://kestrin.example/r"})", failure("latest.json has no version")},
        {R"({"version":null,"url":"https://kestrin.example/r"})", failure("latest.json has no version")},
        {R"({"version":"2.0.1"})", failure("latest.json has no url")},
        {R"({"version":"2.0.1","url":"https://x/","extra":1,"extra":2})", newer_release(feed("2.0.1", "https://x/"), "2.0.0", "")},
        {"", failure("latest.json is not valid JSON (line 1, column 1)")},
        {"{\"version\":\"2.0.1\",\n\"url\":", failure("latest.json is not valid JSON (line 2, column 7)")},
        {R"({"version":"2.0.1","url":"https://kestrin.example/r"} x)",
         failure("latest.json is not valid JSON (line 1, column 55)")},
        {R"({"version":2.1,"url":"https://kestrin.example/r"})",
         failure("latest.json has an unexpected shape (line 1, column 12)")},
        {R"({"version":"2.0.1","version":"2.0.2","url":"https://kestrin.example/r"})",
         failure("latest.json has an unexpected shape (line 1, column 20)")},
        {R"("2.0.1")", failure("latest.json has an unexpected shape (line 1, column 1)")},
        {R"(7)", failure("latest.json has an unexpected shape (line 1, column 1)")},
        {R"(["2.0.1","https://kestrin.example/r",null])", failure("latest.json has an unexpected shape (line 1, column 1)")},
        {R"(["2.0.1","https://kestrin.example/r",null,null,null])",
         failure("latest.json has an unexpected shape (line 1, column 1)")},
        {R"(["2.0.1","https://kestrin.example/r",null,14])", failure("latest.json has an unexpected shape (line 1, column 43)")},
    };
    for (const auto& c : cases) EXPECT_EQ(newer_release(c.body, "2.0.0", ""), c.expected) << c.body;
}

// ---- Version texts ----

TEST(UpdateVersions, DottedVersionsParseAndCompare) {
    using Parts = std::vector<uint64_t>;
    // Zeros at the end are dropped, so 14, 14.0 and 14.0.0 are equal and "0" becomes an empty
    // list. A plus sign before a number is accepted, and 18446744073709551615 is the largest value
    // that fits 64 bits.
    const std::pair<std::string, std::optional<Parts>> parses[] = {
        {"14", Parts{14}},
        {"14.0", Parts{14}},
        {"14.0.0", Parts{14}},
        {"14.0.1", Parts{14, 0, 1}},
        {"+14.+2", Parts{14, 2}},
        {"0", Parts{}},
        {"18446744073709551615", Parts{18446744073709551615ull}},
        {"18446744073709551616", std::nullopt},
        {"", std::nullopt},
        {"14.", std::nullopt},
        {".14", std::nullopt},
        {"14..1", std::nullopt},
        {"+", std::nullopt},
        {"-1", std::nullopt},
        {"14.x", std::nullopt},
        {" 14", std::nullopt},
        {"14a", std::nullopt},
    };
    for (const auto& [text, parts] : parses) EXPECT_EQ(parse_version_parts(text), parts) << text;

    // The first differing number decides, so {14, 1} is greater than {14, 0, 1} despite being
    // shorter. If one list is the start of the other, the longer one is greater, which holds
    // because zeros at the end were dropped in parsing.
    const std::tuple<Parts, Parts, bool> compares[] = {
        {{14, 1}, {14, 0, 1}, true}, {{14, 0, 1}, {14, 1}, false}, {{14}, {14}, false},
        {{14, 0, 1}, {14}, true},    {{14}, {14, 0, 1}, false},    {{15}, {14, 9, 9}, true},
        {{}, {}, false},             {{1}, {}, true},
    };
    for (const auto& [a, b, greater] : compares) EXPECT_EQ(version_greater(a, b), greater);
}

TEST(UpdateVersions, SemanticPrecedence) {
    // Ascending precedence, from the rules' own example list.
    const char* ordered[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                             "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.0.1", "1.1.0", "2.0.0"};
    // Each neighbouring pair is compared both ways, so a comparison that ignores the order of its
    // arguments fails. beta.2 before beta.11 shows that numeric parts are not compared as text.
    for (size_t i = 0; i + 1 < std::size(ordered); ++i) {
        auto a = parse_semver(ordered[i]);
        auto b = parse_semver(ordered[i + 1]);
        ASSERT_TRUE(a && b) << ordered[i];
        EXPECT_LT(compare_precedence(*a, *b), 0) << ordered[i] << " < " << ordered[i + 1];
        EXPECT_GT(compare_precedence(*b, *a), 0);
        EXPECT_EQ(a->text(), ordered[i]);
    }
    EXPECT_EQ(compare_precedence(*parse_semver("1.0.0+a"), *parse_semver("1.0.0+b")), 0);
    // A leading zero is allowed in build metadata, as in "01" here, while the pre-release
    // "2.0.1-01" is refused above. text() must give back both suffixes unchanged.
    EXPECT_EQ(parse_semver("1.0.0-x-y.0+build-7.01")->text(), "1.0.0-x-y.0+build-7.01");
}

// ---- The macOS version ----

TEST(UpdateMacos, VersionComesFromTheToolWhenItRuns) {
    namespace fs = std::filesystem;
    const test_support::TempDir temp("kestrin-swvers");
    const fs::path& dir = temp.path();
    auto script = [&](const std::string& name, const std::string& body) {
        fs::path p = dir / name;
        // The temporary stream is closed at the end of this statement, so the script is complete
        // and no longer open for writing when it is run.
        std::ofstream(p) << "#!/bin/sh\n" << body;
        fs::permissions(p, fs::perms::owner_all);
        return p.native();
    };
    // The script prints only when called with -productVersion, so this checks the argument as well
    // as the trimming of the space and line break.
    EXPECT_EQ(macos_version(script("ok", "[ \"$1\" = -productVersion ] && printf ' 14.0.1\\n'\n")), "14.0.1");
    // A failing exit status discards the output, even though it looks like a version.
    EXPECT_EQ(macos_version(script("fails", "echo 14.0.1; exit 1\n")), "");
    EXPECT_EQ(macos_version((dir / "missing").native()), "");
    // Octal 377 is the byte 0xFF. Unlike fetch(), which refuses such text, this replaces the byte
    // with U+FFFD, written EF BF BD in UTF-8.
    EXPECT_EQ(macos_version(script("bad-bytes", "printf '14\\377'\n")), "14\xEF\xBF\xBD");
    // No-break spaces around the version are white space too.
    EXPECT_EQ(macos_version(script("nbsp", "printf '\\302\\24014.1\\342\\200\\257\\n'\n")), "14.1");
    // Not on this system: the version is not known.
    if (!fs::exists("/usr/bin/sw_vers")) {
        EXPECT_EQ(macos_version(), "");
    }
}
