/*
 * Finds the device, connects to it and gives the client a byte transport on top of the link. One
 * path scans and matches the advertised name, the other looks for a known identifier; both then
 * share the same set-up, which discovers services, subscribes and starts a session thread. From
 * then on the transport and the session share only a queue of write commands, a queue of
 * notifications and the battery level. Destroying or replacing the transport closes its
 * notification queue and ends its write queue.
 */
#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>

#include "core/text/texts.h"
#include "corvane/ble/ble.h"
#include "corvane/ble/session.h"
#include "core/thread/thread.h"
#include "corvane/diag/diag.h"

namespace corvane::ble {

using kestrin::clock::Clock;

// ---------------------------------------------------------------------------------------------
// Identifiers and texts

Uuid gfdi_notify_uuid() { return *Uuid::parse("6a4e2810-667b-11e3-949a-0800200c9a66"); }
Uuid gfdi_write_uuid() { return *Uuid::parse("6a4e2820-667b-11e3-949a-0800200c9a66"); }
Uuid battery_level_uuid() { return Uuid::from_short(0x2A19); }

// NoAdapter and NoR10Found ignore the detail; the other kinds build their text around it.
std::string BleError::text() const {
    using kestrin::text::EM_DASH;
    switch (kind) {
        case Kind::Library: return fmt::format("Bluetooth: {}", detail);
        case Kind::NoAdapter: return "no BLE adapter found";
        case Kind::NoR10Found: return fmt::format("no Garmin R10 found {} pair at OS level first", EM_DASH);
        case Kind::CharacteristicNotFound:
            return fmt::format("characteristic {} not found {} is the R10 connected and paired?", detail, EM_DASH);
        case Kind::Runtime: return fmt::format("runtime error: {}", detail);
        case Kind::Io: return fmt::format("I/O error: {}", detail);
    }
    // Reached only if kind holds none of the values above.
    return detail;
}

std::string peripheral_address(const Peripheral& p) { return p.id().str(); }

namespace {
// Names of devices other than an R10 are the user's own business and never logged.
std::string masked_name(std::string_view name) {
    return name == R10_NAME ? fmt::format("\"{}\"", name) : std::string("<device>");
}
}  // namespace

// A device without a name gives no line at all, so the scan log is not filled with anonymous
// entries.
std::optional<std::string> scan_line(std::string_view identifier, std::string_view name) {
    if (name.empty()) return std::nullopt;
    return fmt::format("  {}  {}", identifier, masked_name(name));
}

// A missing name and an empty one both show as "no name". Any other name goes through the mask, so
// "abc" is logged as <device>.
std::string garmin_skip_line(const std::optional<std::string>& name) {
    std::string shown = !name || name->empty() ? std::string("no name") : masked_name(*name);
    return fmt::format("  skipping Garmin device ({}) {} not an R10", shown, kestrin::text::EN_DASH);
}

// ---------------------------------------------------------------------------------------------
// Searching

namespace {

BleError library(const LibraryError& e) { return {BleError::Kind::Library, e.message}; }

struct Found {
    std::shared_ptr<Adapter> adapter;
    std::shared_ptr<Peripheral> peripheral;
    std::string identifier;
};

// Takes the first adapter in the library's order. An empty list is an error of its own, so that
// the user is told about the missing adapter and not about a missing device.
std::expected<std::shared_ptr<Adapter>, BleError> first_adapter(Central& central) {
    auto adapters = central.adapters();
    if (!adapters) return std::unexpected(library(adapters.error()));
    if (adapters->empty()) return std::unexpected(BleError{BleError::Kind::NoAdapter, {}});
    return adapters->front();
}

std::expected<void, BleError> scan_for(Adapter& adapter, const Clock& clock, kestrin::clock::Duration time) {
    if (auto r = adapter.start_scan(); !r) return std::unexpected(library(r.error()));
    // Blocks for the full time even if the device shows up early. Going through the clock lets a
    // caller supply one that does not really sleep.
    clock.sleep_for(time);
    if (auto r = adapter.stop_scan(); !r) return std::unexpected(library(r.error()));
    return {};
}

// Connects to the first peripheral whose advertised name is exactly R10_NAME. If that connection
// fails the search ends with the error; later peripherals are not tried.
std::expected<Found, BleError> scan_and_connect(Central& central, const Clock& clock) {
    auto adapter = first_adapter(central);
    if (!adapter) return std::unexpected(adapter.error());
    diag(fmt::format("starting BLE scan ({}s) {}",
                     std::chrono::duration_cast<std::chrono::seconds>(AUTO_SCAN_TIME).count(),
                     kestrin::text::ELLIPSIS));
    if (auto r = scan_for(**adapter, clock, AUTO_SCAN_TIME); !r) return std::unexpected(r.error());
    auto peripherals = (*adapter)->peripherals();
    if (!peripherals) return std::unexpected(library(peripherals.error()));
    diag(fmt::format("scan found {} peripherals", peripherals->size()));

    for (const auto& p : *peripherals) {
        std::string id = peripheral_address(*p);
        std::string name;
        // Serves only the log line: failed or absent properties simply leave the name empty, and
        // then nothing is logged.
        if (auto props = p->properties(); props && *props && (*props)->local_name) name = *(*props)->local_name;
        if (auto line = scan_line(id, name)) diag(*line);

        auto props = p->properties();
        // Without properties there is nothing to match on, so one unreadable device is passed over
        // and does not end the search.
        if (!props || !*props) continue;
        const AdvertisedProperties& adv = **props;
        if (adv.local_name && *adv.local_name == R10_NAME) {
            diag(fmt::format("{} matched R10, connecting {}", kestrin::text::RIGHT_ARROW, kestrin::text::ELLIPSIS));
            if (auto r = p->connect(); !r) return std::unexpected(library(r.error()));
            return Found{*adapter, p, id};
        }
        // Reached only when the name did not match. It tells the user that a device of the same
        // maker was seen but deliberately left alone.
        if (adv.manufacturer_data.contains(GARMIN_COMPANY_ID)) diag(garmin_skip_line(adv.local_name));
    }
    return std::unexpected(BleError{BleError::Kind::NoR10Found, {}});
}

// Compares without regard to ASCII case, so "AA:0F" equals "aa:0f", and independent of the locale.
// The size check comes first because std::equal is given no end for b.
bool same_identifier(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// Looks through the peripherals the adapter already lists and scans only if the identifier is not
// among them, so a device known to the system connects without the delay of a scan.
std::expected<Found, BleError> connect_known(Central& central, std::string_view identifier, const Clock& clock) {
    auto adapter = first_adapter(central);
    if (!adapter) return std::unexpected(adapter.error());
    // Has three outcomes: an error if the list cannot be had, a null pointer if the device is not
    // in it, and otherwise the match. Callers must check both levels.
    auto find = [&]() -> std::expected<std::shared_ptr<Peripheral>, BleError> {
        auto peripherals = (*adapter)->peripherals();
        if (!peripherals) return std::unexpected(library(peripherals.error()));
        for (const auto& p : *peripherals)
            if (same_identifier(peripheral_address(*p), identifier)) return p;
        return nullptr;
    };
    auto match = find();
    if (!match) return std::unexpected(match.error());
    if (!*match) {
        if (auto r = scan_for(**adapter, clock, KNOWN_SCAN_TIME); !r) return std::unexpected(r.error());
        // The list is fetched afresh, since the scan may have added to it; a device still missing
        // now counts as not found.
        match = find();
        if (!match) return std::unexpected(match.error());
        if (!*match) return std::unexpected(BleError{BleError::Kind::NoR10Found, {}});
    }
    if (auto r = (*match)->connect(); !r) return std::unexpected(library(r.error()));
    return Found{*adapter, *match, peripheral_address(**match)};
}

// ---------------------------------------------------------------------------------------------
// Set-up of a connection

struct GfdiCharacteristics {
    // notify and reg hold the same characteristic: the device takes registration writes on the one
    // it also notifies on. They are separate fields so that the session can name each role.
    Characteristic notify, reg, write;
};

std::expected<GfdiCharacteristics, BleError> find_gfdi_characteristics(Peripheral& p) {
    // This copy must outlive the pointers that find returns into it. The characteristics are
    // copied out before the function returns.
    const auto chars = p.characteristics();
    auto find = [&](const Uuid& u) -> const Characteristic* {
        auto it = std::find_if(chars.begin(), chars.end(), [&](const Characteristic& c) { return c.uuid == u; });
        return it == chars.end() ? nullptr : &*it;
    };
    const Characteristic* notify = find(gfdi_notify_uuid());
    if (!notify) return std::unexpected(BleError{BleError::Kind::CharacteristicNotFound, "6A4E2810"});
    const Characteristic* write = find(gfdi_write_uuid());
    if (!write) return std::unexpected(BleError{BleError::Kind::CharacteristicNotFound, "6A4E2820"});
    return GfdiCharacteristics{*notify, *notify, *write};
}

}  // namespace

struct BleTransport::Parts {
    // The queues and the battery level are shared pointers because the session thread holds them
    // too, and either side may be the last to let go.
    std::shared_ptr<Stream<Bytes>> notifications;
    std::string identifier;
    std::shared_ptr<Stream<WriteCmd>> writes;
    std::shared_ptr<std::atomic<uint8_t>> battery;
};

namespace {

std::expected<BleTransport::Parts, BleError> start_background(Found found, const Clock& clock) {
    Peripheral& p = *found.peripheral;
    // Has to come first: the characteristics looked up below are known only after discovery.
    if (auto r = p.discover_services(); !r) return std::unexpected(library(r.error()));
    auto gfdi = find_gfdi_characteristics(p);
    if (!gfdi) return std::unexpected(gfdi.error());
    // Done before the session starts, and a failure is fatal, because nothing could be received
    // without this subscription.
    if (auto r = p.subscribe(gfdi->notify); !r) return std::unexpected(library(r.error()));

    // Keeps the value BATTERY_UNKNOWN until a reading is stored.
    auto battery = std::make_shared<std::atomic<uint8_t>>(BATTERY_UNKNOWN);
    std::optional<Characteristic> battery_char;
    for (const auto& c : p.characteristics())
        if (c.uuid == battery_level_uuid()) {
            battery_char = c;
            break;
        }
    // The battery is a convenience: a missing characteristic, a failed read or a failed
    // subscription does not stop the connection.
    if (battery_char) {
        if (auto value = p.read(*battery_char)) store_battery(*battery, *value);
        if (battery_char->flags & kNotify) (void)p.subscribe(*battery_char);
    }

    // Both queues are created with a limit, so neither side can pile up data without bound when
    // the other is slow.
    auto notifications = std::make_shared<Stream<Bytes>>(NOTIFICATION_QUEUE_LIMIT);
    auto writes = std::make_shared<Stream<WriteCmd>>(WRITE_QUEUE_CAPACITY);

    // The pointers are copied, not moved out of found, because the error path below still needs
    // the peripheral and the identifier is returned at the end. The clock is passed by address and
    // so must outlive the session.
    SessionInputs in{found.adapter, found.peripheral, gfdi->notify, gfdi->reg, gfdi->write, battery_char,
                     writes,        notifications,    battery,      &clock};
    try {
        // The inputs move into the closure and from there into run_session; the lambda must be
        // mutable for that second move.
        kestrin::thread::current().spawn(
            "ble-session", [in = std::move(in)](std::stop_token stop) mutable { run_session(std::move(in), stop); });
    } catch (const std::system_error& e) {
        // Without its session the connection is of no use: leave the device free for the next try.
        (void)found.peripheral->disconnect();
        return std::unexpected(BleError{BleError::Kind::Runtime, e.what()});
    }
    return BleTransport::Parts{notifications, found.identifier, writes, battery};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The transport

std::expected<BleTransport, BleError> BleTransport::auto_connect(std::shared_ptr<Central> central, const Clock& clock) {
    auto found = scan_and_connect(*central, clock);
    if (!found) return std::unexpected(found.error());
    // Takes over the connected peripheral; from here on the path is the same as for connect().
    auto parts = start_background(std::move(*found), clock);
    if (!parts) return std::unexpected(parts.error());
    return BleTransport(std::move(*parts));
}

std::expected<BleTransport, BleError> BleTransport::connect(std::shared_ptr<Central> central,
                                                            std::string_view identifier, const Clock& clock) {
    auto found = connect_known(*central, identifier, clock);
    if (!found) return std::unexpected(found.error());
    auto parts = start_background(std::move(*found), clock);
    if (!parts) return std::unexpected(parts.error());
    return BleTransport(std::move(*parts));
}

// Takes the session's shared parts and adds a waker of its own.
BleTransport::BleTransport(Parts parts)
    : notifications_(std::move(parts.notifications)),
      arrived_(std::make_shared<Waker>()),
      identifier_(std::move(parts.identifier)),
      writes_(std::move(parts.writes)),
      battery_(std::move(parts.battery)) {
    // Ties the waker to the stream, so that wait_readable() can sleep on it. Uses the member, as
    // parts.notifications has already been moved from.
    notifications_->attach(arrived_);
}

// Releases the current session's queues before taking over the other's. The self check matters:
// without it release() would drop the very queues that are about to be moved.
BleTransport& BleTransport::operator=(BleTransport&& other) noexcept {
    if (this != &other) {
        release();
        notifications_ = std::move(other.notifications_);
        arrived_ = std::move(other.arrived_);
        identifier_ = std::move(other.identifier_);
        writes_ = std::move(other.writes_);
        battery_ = std::move(other.battery_);
    }
    return *this;
}

BleTransport::~BleTransport() { release(); }

// Ends both queues and lets go of them. The null checks make this harmless on a moved-from
// transport or when called twice, and after the resets reads and writes report that the session is
// gone.
void BleTransport::release() {
    if (notifications_) notifications_->close();
    if (writes_) writes_->end();
    notifications_.reset();
    writes_.reset();
}

namespace {
client::IoError gone() { return {client::IoError::Kind::BrokenPipe, std::string(SESSION_GONE)}; }
}  // namespace

// A transport without a queue and a queue that refuses the command look the same to the caller: a
// broken pipe.
std::expected<void, client::IoError> BleTransport::enqueue(WriteCmd cmd) {
    if (!writes_ || !writes_->push_wait(std::move(cmd))) return std::unexpected(gone());
    return {};
}

// Copies the bytes into the command, so the caller may reuse its buffer as soon as this returns.
std::expected<void, client::IoError> BleTransport::write(std::span<const uint8_t> bytes) {
    return enqueue({WriteCmd::Kind::Data, Bytes(bytes.begin(), bytes.end())});
}

// Queued in the same line as data and told apart by its kind, so the order between registration
// and data writes is kept.
std::expected<void, client::IoError> BleTransport::write_register(std::span<const uint8_t> bytes) {
    return enqueue({WriteCmd::Kind::Register, Bytes(bytes.begin(), bytes.end())});
}

void BleTransport::wait_readable(std::chrono::nanoseconds limit) {
    if (!notifications_) return;
    // The waker's lock, then the stream's: the stream never holds its own while it wakes.
    std::unique_lock g(arrived_->mu);
    // The predicate is tested before sleeping, so a notification that is already waiting returns
    // at once, and a wakeup without cause goes back to sleep within the same limit. Nothing is
    // reported on a timeout; the caller finds out through read().
    arrived_->cv.wait_for(g, limit, [&] { return notifications_->ready(); });
}

// Hands out one notification per call and never blocks. Bytes beyond the buffer are not kept for
// the next call: a value of 30 bytes read into 20 gives 20. The buffer should therefore hold the
// largest notification.
std::expected<size_t, client::IoError> BleTransport::read(std::span<uint8_t> buffer) {
    if (!notifications_) return std::unexpected(gone());
    Bytes value;
    switch (notifications_->pull(value)) {
        case Pull::Value: {
            size_t n = std::min(buffer.size(), value.size());
            // With nothing to copy either pointer may be null, which memcpy does not allow even
            // for a length of 0.
            if (n) std::memcpy(buffer.data(), value.data(), n);
            return n;
        }
        // Kept apart from the ended case so that the caller can tell "nothing yet" from "never
        // again".
        case Pull::Empty: return std::unexpected(client::IoError{client::IoError::Kind::WouldBlock, "no notification waiting"});
        case Pull::Ended: break;
    }
    return std::unexpected(gone());
}

}  // namespace corvane::ble
