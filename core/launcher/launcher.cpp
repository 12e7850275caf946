/*
 * Tells whether GSPro runs, first by a TCP connection to its address and then by a process search,
 * finds candidate launcher folders and starts one. The process search and the start go through the
 * System passed in, while sockets, directory walks and metadata checks use the operating system
 * directly. Searching, ranking and the check before a start share file_name_lower, so a name is
 * judged the same way in all three.
 */
#include "core/launcher/launcher.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <fcntl.h>
#include <system_error>

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "core/files/files.h"

namespace kestrin::launcher {

namespace fs = std::filesystem;

// ---- Is GSPro running ----

namespace {

constexpr int CONNECT_LIMIT_MS = 300;
constexpr int MAX_DEPTH = 4;

// The first socket address of "host:port" ("[v6]:port" too), as the system resolves it.
// Fails for text without a numeric port.
bool first_address(std::string_view text, sockaddr_storage& out, socklen_t& len) {
    auto colon = text.rfind(':');
    if (colon == std::string_view::npos || colon + 1 >= text.size()) return false;
    std::string host(text.substr(0, colon));
    std::string port(text.substr(colon + 1));
    if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
    // The length is tested first, so std::stoul sees one to five digits and cannot throw; "65536"
    // is then refused by the range.
    if (port.size() > 5 || std::stoul(port) > 65535) return false;
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string::npos) {
        return false;  // a bare IPv6 address needs brackets
    }
    if (host.empty()) return false;

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* res = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &res) != 0 || res == nullptr) return false;
    // Copied out because freeaddrinfo releases the list; sockaddr_storage has room for either IP
    // family.
    std::memcpy(&out, res->ai_addr, res->ai_addrlen);
    len = res->ai_addrlen;
    freeaddrinfo(res);
    return true;
}

// A TCP connection to `addr` within the limit; closed at once.
bool connects(const sockaddr_storage& addr, socklen_t len) {
    // Non-blocking, so connect returns at once and poll can bound the wait.
    int fd = socket(addr.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    bool ok = false;
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), len) == 0) {
        ok = true;
    } else if (errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        int n;
        do {
            n = poll(&p, 1, CONNECT_LIMIT_MS);
        } while (n < 0 && errno == EINTR);
        if (n == 1) {
            // Writable only means the attempt has ended; SO_ERROR is 0 when it connected and holds
            // the error, such as ECONNREFUSED, when it did not.
            int err = 0;
            socklen_t elen = sizeof err;
            ok = getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &elen) == 0 && err == 0;
        }
    }
    close(fd);
    return ok;
}

}  // namespace

bool gspro_running(std::string_view address, System& system) {
    sockaddr_storage addr{};
    socklen_t len = 0;
    if (first_address(address, addr, len) && connects(addr, len)) return true;
    // Reached also when the address is malformed or does not resolve. A pgrep that could not be
    // run counts as not running.
    auto status = system.pgrep(std::string(GSPRO_PROCESS_PATTERN));
    return status && status->success();
}

// ---- Finding launchers ----

namespace {

bool ends_with(std::string_view s, std::string_view end) {
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}
bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

}  // namespace

std::string file_name_lower(const fs::path& path) {
    std::string text = path.native();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    // "/Apps/GSPro.app/" has lost its trailing slash by now and gives "gspro.app"; "/" keeps its
    // one character and gives an empty name.
    auto slash = text.rfind('/');
    std::string_view name = slash == std::string::npos ? std::string_view(text) : std::string_view(text).substr(slash + 1);
    if (name.empty() || name == "." || name == "..") return {};

    // ICU replaces each ill-formed byte sequence by U+FFFD and lowers by the full Unicode rules.
    std::string out;
    // The root locale keeps the result independent of the user's language: Turkish rules would
    // lower "I" to a dotless letter, and "CONFIG" would no longer match "config".
    icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int32_t>(name.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(out);
    return out;
}

Rank rank(const fs::path& path) {
    std::string name = file_name_lower(path);
    // Fields compare in this order: "GSPro Launcher.app" {0, 0, 18} comes before "GSPro.app" {0,
    // 1, 9}, and "Uninstall GSPro.app" {10, 1, 19} comes last.
    return Rank{
        .tool = contains(name, "uninstall") || contains(name, "config") ? 10 : 0,
        .not_launcher = contains(name, "launcher") ? 0 : 1,
        .length = name.size(),
    };
}

void search_apps(const fs::path& folder, int depth, std::vector<fs::path>& found) {
    // The roots are depth 0. The limit also ends a walk through a symbolic link that points back
    // up.
    if (depth > MAX_DEPTH) return;
    // A folder that cannot be listed is passed over; an entry that cannot be read costs only itself.
    auto entries = files::list_folder(folder);
    if (!entries) return;
    for (const fs::path& path : *entries) {
        std::string name = file_name_lower(path);
        if (ends_with(name, ".app")) {
            if (contains(name, "gsp")) found.push_back(path);
            continue;
        }
        std::error_code dir_ec;
        if (fs::is_directory(path, dir_ec)) search_apps(path, depth + 1, found);
    }
}

std::vector<fs::path> find_gspro_launchers() {
    std::vector<fs::path> roots;
    if (const char* home = std::getenv("HOME")) roots.push_back(fs::path(home) / "Applications/CrossOver");
    roots.emplace_back("/Applications/CrossOver");

    std::vector<fs::path> found;
    for (const auto& root : roots) search_apps(root, 0, found);
    // On equal ranks the stable sort keeps the search order, so a launcher in the home folder
    // precedes one at the top of the disk.
    std::stable_sort(found.begin(), found.end(), [](const fs::path& a, const fs::path& b) { return rank(a) < rank(b); });
    return found;
}

// ---- Starting ----

std::expected<void, std::string> launch(const fs::path& path, System& system) {
    if (!path.is_absolute()) return std::unexpected(fmt::format("Launcher path is not absolute: {}", path.native()));
    std::error_code ec;
    auto status = fs::status(path, ec);
    if (ec || !fs::exists(status)) return std::unexpected(fmt::format("Launcher not found: {}", path.native()));
    // The status follows links, so a link to a folder passes, and the ending matches in any case,
    // as in "GSPro.APP".
    if (!fs::is_directory(status) || !ends_with(file_name_lower(path), ".app")) {
        return std::unexpected(fmt::format("Launcher is not an application folder: {}", path.native()));
    }
    auto exit = system.open(path);
    if (!exit) return std::unexpected(exit.error());
    if (!exit->success()) return std::unexpected(fmt::format("`open` failed ({})", exit->text()));
    return {};
}

}  // namespace kestrin::launcher
