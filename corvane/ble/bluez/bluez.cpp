/*
 * Implements the Bluetooth central on top of BlueZ, reached over D-Bus. One Hub, shared by the
 * central, its adapters and its peripherals, mirrors BlueZ's objects in maps under one mutex: full
 * reads and incoming signals are both turned into plain Update values and applied to that record.
 * Lists of adapters, devices and characteristics are answered from the record, while actions such
 * as connecting, scanning or writing go out as D-Bus calls. Events and notifications found while
 * applying an update are collected first and pushed to the consumers' streams afterwards. A
 * peripheral is connected first, then its services are awaited, and then it can be subscribed to,
 * read or written, because those steps look up the characteristic's object path in the record.
 */
#include "corvane/ble/bluez/bluez.h"

#include <fmt/format.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

#include "corvane/ble/bluez/dbus.h"

namespace corvane::ble::bluez {

namespace {

constexpr const char* BLUEZ = "org.bluez";
constexpr const char* ADAPTER = "org.bluez.Adapter1";
constexpr const char* DEVICE = "org.bluez.Device1";
constexpr const char* GATT_SERVICE = "org.bluez.GattService1";
constexpr const char* GATT_CHAR = "org.bluez.GattCharacteristic1";
constexpr const char* OBJECT_MANAGER = "org.freedesktop.DBus.ObjectManager";
constexpr const char* PROPERTIES = "org.freedesktop.DBus.Properties";
// Serves as the destination and interface in name_owner() and as the expected sender in
// on_owner().
constexpr const char* BUS_DRIVER = "org.freedesktop.DBus";

using Props = std::map<std::string, sdbus::Variant>;
using Interfaces = std::map<std::string, Props>;
using Objects = std::map<sdbus::ObjectPath, Interfaces>;

// The filter in front of read_update(), for full reads and signals alike. To follow a further
// interface, read_update(), apply(), remove() and merge() need a branch for it as well.
bool followed(std::string_view iface) {
    return iface == ADAPTER || iface == DEVICE || iface == GATT_SERVICE || iface == GATT_CHAR;
}

// ---------------------------------------------------------------------------------------------
// What BlueZ says of one interface of one object, read off the message on the bus's thread (the
// library's values must not travel between threads).

struct Update {
    std::string path, iface;
    // An empty optional means that the message did not mention the property, and apply() then
    // leaves the recorded value alone. This matters for PropertiesChanged, which carries the
    // changed properties and not the whole set.
    std::optional<bool> powered, connected, resolved;
    std::optional<std::string> address, name, uuid;
    std::optional<std::string> parent;  // Device1: its adapter; GattService1: its device; …1: its service
    std::optional<std::map<uint16_t, Bytes>> manufacturer;
    std::optional<std::vector<std::string>> flags;
    std::optional<Bytes> value;
    // Properties that BlueZ reports as no longer valid without giving a new value; filled from
    // PropertiesChanged and empty for full announcements.
    std::vector<std::string> invalidated;
};

// A property of an unexpected type counts as not mentioned instead of throwing, so the other
// properties of the same message are still used.
template <class T>
std::optional<T> take(const Props& props, const char* key) {
    auto it = props.find(key);
    if (it == props.end() || !it->second.containsValueOfType<T>()) return std::nullopt;
    return it->second.get<T>();
}

// An object path is a D-Bus type of its own, not a string, so take<std::string> would find nothing
// here.
std::optional<std::string> take_path(const Props& props, const char* key) {
    if (auto p = take<sdbus::ObjectPath>(props, key)) return std::string(*p);
    return std::nullopt;
}

// Copies what the record needs out of the library's variants into plain values. The same function
// reads complete property sets and mere changes; telling them apart is left to the `create`
// argument of apply().
Update read_update(std::string path, std::string iface, const Props& p, std::vector<std::string> invalidated) {
    Update u;
    u.path = std::move(path);
    u.iface = std::move(iface);
    u.invalidated = std::move(invalidated);
    if (u.iface == ADAPTER) {
        u.powered = take<bool>(p, "Powered");
    } else if (u.iface == DEVICE) {
        u.address = take<std::string>(p, "Address");
        u.name = take<std::string>(p, "Name");
        u.connected = take<bool>(p, "Connected");
        u.resolved = take<bool>(p, "ServicesResolved");
        u.parent = take_path(p, "Adapter");
        // A dictionary from company number to a variant holding the bytes. Entries that hold
        // something else are skipped, and the result replaces the recorded map as a whole, so
        // companies missing from the new data disappear.
        if (auto data = take<std::map<uint16_t, sdbus::Variant>>(p, "ManufacturerData")) {
            std::map<uint16_t, Bytes> m;
            for (const auto& [company, v] : *data)
                if (v.containsValueOfType<std::vector<uint8_t>>()) m[company] = v.get<std::vector<uint8_t>>();
            u.manufacturer = std::move(m);
        }
    } else if (u.iface == GATT_SERVICE) {
        u.uuid = take<std::string>(p, "UUID");
        u.parent = take_path(p, "Device");
    } else if (u.iface == GATT_CHAR) {
        u.uuid = take<std::string>(p, "UUID");
        u.parent = take_path(p, "Service");
        u.flags = take<std::vector<std::string>>(p, "Flags");
        u.value = take<std::vector<uint8_t>>(p, "Value");
    }
    return u;
}

// Combines the flag names into one bit set: {"read", "notify"} gives kRead | kNotify. Names
// outside the table add nothing.
uint8_t char_flags(const std::vector<std::string>& flags) {
    static constexpr std::pair<std::string_view, CharFlag> NAMES[] = {
        {"read", kRead}, {"write-without-response", kWriteWithoutResponse}, {"write", kWrite},
        {"notify", kNotify}, {"indicate", kIndicate},
    };
    uint8_t bits = 0;
    for (const auto& f : flags)
        for (const auto& [name, bit] : NAMES)
            if (f == name) bits |= bit;
    return bits;
}

// The folder part of an object path: "/org/bluez/hci0" for "/org/bluez/hci0/dev_…".
std::string parent_path(const std::string& path) {
    // A path without a slash, or with its only slash at the front such as "/org", gives "/". The
    // result is a first guess at the parent, which apply() replaces when the object names its
    // parent itself.
    const auto slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string("/") : path.substr(0, slash);
}

// ---------------------------------------------------------------------------------------------
// The objects as far as they are followed

struct DeviceRec {
    std::string adapter;
    // Derived from the address by device_id(). Without it the device is left out of devices_of()
    // and raises no events.
    std::optional<Uuid> id;
    std::optional<std::string> name;
    std::map<uint16_t, Bytes> manufacturer;
    bool connected = false;
    // What wait_resolved() waits for; set_connected() clears it when the link goes.
    bool resolved = false;
    // The devices are kept in a map sorted by path, so the order of discovery has to be stored
    // separately.
    uint64_t order = 0;  // first seen
};
struct ServiceRec {
    std::string device;
    std::optional<Uuid> uuid;
};
struct CharRec {
    std::string service;
    std::optional<Uuid> uuid;
    uint8_t flags = 0;
};

// What a change means for the consumers, handed over once the lock is released.
struct Effects {
    std::vector<std::pair<std::shared_ptr<Stream<AdapterEvent>>, AdapterEvent>> events;
    std::vector<std::pair<std::shared_ptr<Stream<Notification>>, Notification>> notes;

    // Call it once and without mu_ held: the notifications are moved out, and a consumer woken by
    // a push may ask the hub something that needs the lock.
    void deliver() {
        for (auto& [s, e] : events) s->push(e);
        for (auto& [s, n] : notes) s->push(std::move(n));
    }
};

// Each stream is shared with its consumer. A consumer leaves by closing its stream; the closed
// entry is erased the next time the list is extended or served.
template <class T>
using Streams = std::map<std::string, std::vector<std::shared_ptr<Stream<T>>>>;

LibraryError failure(std::string text) { return LibraryError{std::move(text)}; }

// ---------------------------------------------------------------------------------------------
// The connection to BlueZ and what is known of its objects, shared by the central, its adapters
// and peripherals.

class Hub {
public:
    // Makes no connection yet: conn_ stays null until start(), so start() must succeed before
    // anything that calls BlueZ.
    explicit Hub(Options options) : options_(std::move(options)) {}

    ~Hub() {
        // Null when start() could not open the bus.
        if (!conn_) return;
        conn_->stop();  // no handler runs from here on
        // The match handlers capture `this`. Their slots are released while the connection they
        // were registered on still exists.
        matches_.clear();
    }

    // The order matters: the match rules are in place before the connection is started, BlueZ's
    // unique name is stored next, and the full read comes last. A change during start-up is then
    // either part of the full read or arrives as an accepted signal.
    std::expected<void, std::string> start() {
        auto c = dbus::Connection::open(options_.bus_address);
        if (!c) return std::unexpected(fmt::format("no D-Bus bus ({})", c.error()));
        conn_ = std::move(*c);
        try {
            // No sender in the rules: the library compares it with the sender's unique name, so
            // each handler checks that BlueZ's unique name sent the signal.
            auto& bus = conn_->bus();
            matches_.push_back(bus.addMatch("type='signal',interface='org.freedesktop.DBus.ObjectManager',path='/'",
                                            [this](sdbus::Message& m) { guarded([&] { on_object_manager(m); }); }));
            matches_.push_back(bus.addMatch(
                "type='signal',interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',"
                "path_namespace='/org/bluez'",
                [this](sdbus::Message& m) { guarded([&] { on_properties(m); }); }));
            matches_.push_back(bus.addMatch(
                "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                "member='NameOwnerChanged',arg0='org.bluez'",
                [this](sdbus::Message& m) { guarded([&] { on_owner(m); }); }));
        } catch (const sdbus::Error& e) {
            return std::unexpected(dbus::error_text(e));
        }
        conn_->start([this](const std::string&) { on_lost(); });

        auto who = name_owner();
        if (!who) {
            // Asking BlueZ for its objects starts it where the system starts it on demand.
            (void)refresh();
            // Asks once more, since the call above may have brought BlueZ up. Its own result is
            // ignored because this lookup decides.
            who = name_owner();
        }
        if (!who) return std::unexpected(fmt::format("BlueZ is not on the bus ({})", who.error()));
        {
            // Must come before the refresh below. While owner_ is empty, from_bluez() turns every
            // signal away, so a change after the full read could be missed.
            std::lock_guard g(mu_);
            owner_ = *who;
        }
        if (auto r = refresh(); !r) return std::unexpected(fmt::format("BlueZ does not answer ({})", r.error()));
        return {};
    }

    const Options& options() const { return options_; }

    // ----- Calls

    Result<void> call(const std::string& path, const char* iface, const char* method,
                      const dbus::Connection::Args& args = {}, const dbus::Connection::Reply& reply = {},
                      std::optional<std::chrono::milliseconds> limit = std::nullopt) {
        // A limit given by the caller replaces the general call_limit; connect() uses this, as
        // setting up a link has a limit of its own.
        auto r = conn_->call({BLUEZ, path, iface, method}, args, reply, limit.value_or(options_.call_limit));
        if (!r) return std::unexpected(failure(r.error()));
        return {};
    }

    // Reads every object of BlueZ again and brings the record up to date with it.
    std::expected<void, std::string> refresh() {
        return conn_->call(
            {BLUEZ, "/", OBJECT_MANAGER, "GetManagedObjects"}, {},
            [this](sdbus::MethodReply& r) {
                // The whole reply is read into Updates before the lock is taken, so a reply that
                // cannot be read leaves the record untouched.
                Objects objects;
                r >> objects;
                std::vector<Update> updates;
                for (const auto& [path, ifaces] : objects)
                    for (const auto& [iface, props] : ifaces)
                        if (followed(iface)) updates.push_back(read_update(path, iface, props, {}));
                Effects fx;
                {
                    std::lock_guard g(mu_);
                    merge(updates, fx);
                }
                // Wakes wait_resolved(), which checks its condition again. Each path that changes
                // the record ends with this call.
                changed_.notify_all();
                fx.deliver();
            },
            options_.call_limit);
    }

    // ----- What is known

    std::vector<std::string> powered_adapters() const {
        std::lock_guard g(mu_);
        std::vector<std::string> out;
        for (const auto& [path, powered] : adapters_)
            if (powered) out.push_back(path);
        return out;
    }

    // The adapter's devices with an identifier, first seen first; nothing when the adapter is gone.
    std::optional<std::vector<std::pair<std::string, Uuid>>> devices_of(const std::string& adapter) const {
        std::lock_guard g(mu_);
        // Distinct from an adapter that is on record but has no devices, which gives an empty
        // list.
        if (!adapters_.contains(adapter)) return std::nullopt;
        // The pointers lead into devices_ and hold only while the lock is held, so paths and ids
        // are copied out before returning.
        std::vector<std::pair<const DeviceRec*, std::string>> list;
        for (const auto& [path, d] : devices_)
            if (d.adapter == adapter && d.id) list.emplace_back(&d, path);
        // Restores the order of discovery: a device with order 2 comes before one with order 5,
        // even if its path sorts after it.
        std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first->order < b.first->order; });
        std::vector<std::pair<std::string, Uuid>> out;
        for (const auto& [d, path] : list) out.emplace_back(path, *d->id);
        return out;
    }

    // Returns a copy, so the caller can use it without the lock; it does not follow later changes.
    std::optional<DeviceRec> device(const std::string& path) const {
        std::lock_guard g(mu_);
        auto it = devices_.find(path);
        if (it == devices_.end()) return std::nullopt;
        return it->second;
    }

    std::vector<Characteristic> characteristics_of(const std::string& device) const {
        std::lock_guard g(mu_);
        std::vector<Characteristic> out;
        for (const auto& [path, c] : chars_) {
            auto s = services_.find(c.service);
            // Skips a characteristic whose service is not on record yet or where either UUID is
            // unset, since a Characteristic needs both.
            if (s == services_.end() || s->second.device != device || !c.uuid || !s->second.uuid) continue;
            out.push_back({*c.uuid, *s->second.uuid, c.flags});
        }
        return out;
    }

    std::optional<std::string> char_path(const std::string& device, const Characteristic& want) const {
        std::lock_guard g(mu_);
        for (const auto& [path, c] : chars_) {
            auto s = services_.find(c.service);
            if (s == services_.end() || s->second.device != device) continue;
            // The service is compared too, because the same characteristic UUID may occur in
            // several services. An unset UUID equals no wanted value. If several still match, the
            // first path in map order is taken.
            if (c.uuid == want.uuid && s->second.uuid == want.service) return path;
        }
        return std::nullopt;
    }

    // Waits until BlueZ has resolved the device's services, the device is gone or the limit passed.
    Result<void> wait_resolved(const std::string& device) {
        std::unique_lock g(mu_);
        // The wait also ends early when the bus or the device is lost. wait_for() returns the
        // condition's last value, so `settled` is false only if the limit passed with none of the
        // three true.
        const bool settled = changed_.wait_for(g, options_.resolve_limit, [&] {
            auto it = devices_.find(device);
            return bus_lost_ || it == devices_.end() || it->second.resolved;
        });
        auto it = devices_.find(device);
        // Tested before the device, because on_lost() also empties the record and the loss would
        // otherwise be reported as a missing device.
        if (bus_lost_) return std::unexpected(failure("the D-Bus connection is lost"));
        if (it == devices_.end()) return std::unexpected(failure("the device is gone"));
        if (!settled)
            return std::unexpected(failure(fmt::format("services not resolved within {} ms", options_.resolve_limit.count())));
        return {};
    }

    template <class T>
    std::shared_ptr<Stream<T>> open_stream(Streams<T>& all, const std::string& key) {
        // The key need not be on record: a stream can be opened before its object appears and is
        // served once updates for that path arrive. `all` is one of the hub's own maps, so it is
        // touched only after the lock is taken.
        auto s = std::make_shared<Stream<T>>();
        std::lock_guard g(mu_);
        auto& list = all[key];
        std::erase_if(list, [](const auto& x) { return x->closed(); });
        list.push_back(s);
        return s;
    }
    std::shared_ptr<Stream<AdapterEvent>> open_events(const std::string& adapter) { return open_stream(events_, adapter); }
    std::shared_ptr<Stream<Notification>> open_notes(const std::string& device) { return open_stream(notes_, device); }

private:
    // ----- Signals (on the bus's thread)

    // A handler must not throw into the library: a message of an unexpected form is ignored.
    template <class F>
    static void guarded(F&& f) {
        // Each handler reads its message completely before it changes the record, so a message
        // that fails to parse has no partial effect.
        try {
            f();
        } catch (const std::exception&) {
        }
    }

    bool from_bluez(const sdbus::Message& m) const {
        const std::string sender = m.getSender();
        std::lock_guard g(mu_);
        // The sender is a unique name such as ":1.42", not "org.bluez". With no owner known,
        // nothing is accepted.
        return !owner_.empty() && sender == owner_;
    }

    void on_object_manager(sdbus::Message& m) {
        if (!from_bluez(m)) return;
        const std::string member = m.getMemberName();
        sdbus::ObjectPath path;
        Effects fx;
        if (member == "InterfacesAdded") {
            Interfaces ifaces;
            m >> path >> ifaces;
            std::vector<Update> updates;
            for (const auto& [iface, props] : ifaces)
                if (followed(iface)) updates.push_back(read_update(path, iface, props, {}));
            std::lock_guard g(mu_);
            // An added interface comes with its properties, so it may create the object. A Value
            // among them is not passed on as a notification.
            for (const auto& u : updates) apply(u, true, fx);
        } else if (member == "InterfacesRemoved") {
            std::vector<std::string> ifaces;
            m >> path >> ifaces;
            std::lock_guard g(mu_);
            // One signal can list several interfaces of the same object; remove() ignores those
            // that are not followed.
            for (const auto& iface : ifaces) remove(path, iface, fx);
        } else {
            return;
        }
        changed_.notify_all();
        fx.deliver();
    }

    void on_properties(sdbus::Message& m) {
        if (!from_bluez(m)) return;
        std::string iface;
        Props changed;
        std::vector<std::string> invalidated;
        m >> iface >> changed >> invalidated;
        if (!followed(iface)) return;
        const Update u = read_update(m.getPath(), iface, changed, std::move(invalidated));
        Effects fx;
        {
            std::lock_guard g(mu_);
            // A change to an object that is not on record is dropped, as it could only give an
            // incomplete entry. The object enters through InterfacesAdded or the next full read.
            apply(u, false, fx);
        }
        changed_.notify_all();
        fx.deliver();
    }

    void on_owner(sdbus::Message& m) {
        // This signal comes from the bus itself and not from BlueZ, so from_bluez() would reject
        // it.
        if (m.getSender() != BUS_DRIVER) return;
        std::string name, old_owner, new_owner;
        m >> name >> old_owner >> new_owner;
        if (name != BLUEZ) return;
        Effects fx;
        {
            std::lock_guard g(mu_);
            // Empty when BlueZ has left the bus, which makes from_bluez() reject everything;
            // otherwise the new unique name, so that the successor's signals are accepted.
            owner_ = new_owner;
            // BlueZ went away (or was replaced): its objects are gone with it. A new BlueZ
            // announces its own, and the next search reads them all.
            forget_all(fx);
        }
        changed_.notify_all();
        fx.deliver();
    }

    void on_lost() {
        Effects fx;
        {
            std::lock_guard g(mu_);
            // Nothing clears this flag, so each later wait_resolved() on this hub fails at once.
            bus_lost_ = true;
            forget_all(fx);
        }
        changed_.notify_all();
        fx.deliver();
    }

    // ----- The record (mu_ held)

    void emit(const std::string& adapter, AdapterEvent ev, Effects& fx) {
        // An event for an adapter without a stream is lost, not kept for later, so consumers open
        // their stream before the action whose events they need.
        auto it = events_.find(adapter);
        if (it == events_.end()) return;
        std::erase_if(it->second, [](const auto& s) { return s->closed(); });
        for (const auto& s : it->second) fx.events.emplace_back(s, ev);
    }

    void set_connected(DeviceRec& d, bool now, Effects& fx) {
        // Only a real change makes an event; a repeated Connected=false passes silently.
        if (d.connected == now) return;
        d.connected = now;
        // The services have to be resolved again on the next link. With the old flag left
        // standing, wait_resolved() would return at once after a reconnect.
        if (!now) d.resolved = false;
        using Kind = AdapterEvent::Kind;
        if (d.id) emit(d.adapter, {now ? Kind::PeripheralConnected : Kind::PeripheralDisconnected, *d.id}, fx);
    }

    void drop_device(const std::string& path, Effects& fx) {
        auto it = devices_.find(path);
        if (it == devices_.end()) return;
        // Sent whatever `connected` says, so a consumer may get a disconnect for a device that was
        // not linked.
        if (it->second.id) emit(it->second.adapter, {AdapterEvent::Kind::PeripheralDisconnected, *it->second.id}, fx);
        // A characteristic knows its service but not its device, so the paths of the erased
        // services are collected to find the characteristics that go with them.
        std::set<std::string> gone;
        for (auto s = services_.begin(); s != services_.end();) {
            if (s->second.device == path) {
                gone.insert(s->first);
                s = services_.erase(s);
            } else {
                ++s;
            }
        }
        std::erase_if(chars_, [&](const auto& c) { return gone.contains(c.second.service); });
        // Must stay last: forget_all() passes this entry's own key as `path`, and the reference
        // dangles once the entry is erased.
        devices_.erase(it);
    }

    void drop_adapter(const std::string& path, Effects& fx) {
        // The paths are copied first because drop_device() erases from the map this loop walks.
        std::vector<std::string> its;
        for (const auto& [p, d] : devices_)
            if (d.adapter == path) its.push_back(p);
        for (const auto& p : its) drop_device(p, fx);
        adapters_.erase(path);
    }

    // Dropping the adapters takes their devices along. The second loop catches devices whose
    // adapter is not on record, and the clears below catch services and characteristics without a
    // device. The streams are kept, so they go on serving the same paths if BlueZ returns.
    void forget_all(Effects& fx) {
        while (!adapters_.empty()) drop_adapter(adapters_.begin()->first, fx);
        while (!devices_.empty()) drop_device(devices_.begin()->first, fx);
        services_.clear();
        chars_.clear();
    }

    // Brings one interface of one object up to date; mu_ must be held. `create` is true for full
    // announcements, which may add an entry, and false for property changes, which may not.
    // Properties absent from the update keep their recorded values.
    void apply(const Update& u, bool create, Effects& fx) {
        if (u.iface == ADAPTER) {
            auto it = adapters_.find(u.path);
            if (it == adapters_.end()) {
                if (!create) return;
                // A new adapter counts as switched off until its Powered value is read.
                it = adapters_.emplace(u.path, false).first;
            }
            if (!u.powered) return;
            const bool was = it->second;
            it->second = *u.powered;
            // Switched off: BlueZ drops every link of the adapter.
            if (was && !*u.powered)
                for (auto& [p, d] : devices_)
                    if (d.adapter == u.path) set_connected(d, false, fx);
        } else if (u.iface == DEVICE) {
            auto it = devices_.find(u.path);
            if (it == devices_.end()) {
                if (!create) return;
                DeviceRec d;
                // Stands in until the Adapter property, if present, replaces it a few lines below.
                d.adapter = parent_path(u.path);
                d.order = next_order_++;
                it = devices_.emplace(u.path, std::move(d)).first;
            }
            DeviceRec& d = it->second;
            if (u.parent) d.adapter = *u.parent;
            if (u.address) d.id = device_id(*u.address);
            if (u.name) d.name = *u.name;
            if (u.manufacturer) d.manufacturer = *u.manufacturer;
            for (const auto& name : u.invalidated) {
                if (name == "Name") d.name.reset();
                if (name == "ManufacturerData") d.manufacturer.clear();
            }
            if (u.resolved) d.resolved = *u.resolved;
            // Comes last on purpose. The event needs the id and adapter set above, so a device
            // first announced as connected is reported under its id. An update with
            // Connected=false also ends with `resolved` false, whatever ServicesResolved said.
            if (u.connected) set_connected(d, *u.connected, fx);
        } else if (u.iface == GATT_SERVICE) {
            auto it = services_.find(u.path);
            if (it == services_.end()) {
                if (!create) return;
                it = services_.emplace(u.path, ServiceRec{parent_path(u.path), {}}).first;
            }
            if (u.parent) it->second.device = *u.parent;
            if (u.uuid) it->second.uuid = Uuid::parse(*u.uuid);
        } else if (u.iface == GATT_CHAR) {
            auto it = chars_.find(u.path);
            if (it == chars_.end()) {
                if (!create) return;
                it = chars_.emplace(u.path, CharRec{parent_path(u.path), {}, 0}).first;
            }
            CharRec& c = it->second;
            if (u.parent) c.service = *u.parent;
            if (u.uuid) c.uuid = Uuid::parse(*u.uuid);
            if (u.flags) c.flags = char_flags(*u.flags);
            // A changed value is a notification; the value an object is announced with is not.
            if (u.value && !create && c.uuid) {
                // A notification is filed under the device, which is reached through the service.
                // The value itself is neither stored nor compared, so two signals with the same
                // bytes give two notifications.
                auto s = services_.find(c.service);
                if (s == services_.end()) return;
                auto streams = notes_.find(s->second.device);
                if (streams == notes_.end()) return;
                std::erase_if(streams->second, [](const auto& x) { return x->closed(); });
                // Each open stream gets its own copy, which deliver() then moves out.
                for (const auto& st : streams->second) fx.notes.emplace_back(st, Notification{*c.uuid, *u.value});
            }
        }
    }

    void remove(const std::string& path, const std::string& iface, Effects& fx) {
        if (iface == ADAPTER) drop_adapter(path, fx);
        else if (iface == DEVICE) drop_device(path, fx);
        else if (iface == GATT_SERVICE) {
            services_.erase(path);
            // The characteristics go with their service here, without waiting for their own
            // removal signals.
            std::erase_if(chars_, [&](const auto& c) { return c.second.service == path; });
        } else if (iface == GATT_CHAR) {
            chars_.erase(path);
        }
    }

    // A full read of BlueZ's objects: what it no longer has goes (with its disconnect), the rest is
    // brought up to date.
    void merge(const std::vector<Update>& updates, Effects& fx) {
        // Pairs of path and interface, because an object can lose one interface while its path
        // remains.
        std::set<std::pair<std::string, std::string>> present;
        for (const auto& u : updates) present.emplace(u.path, u.iface);
        auto missing = [&](const std::string& path, const char* iface) { return !present.contains({path, iface}); };
        // The entries to drop are gathered first, as dropping them during the loop would
        // invalidate its iterator.
        std::vector<std::string> gone;
        for (const auto& [p, _] : adapters_)
            if (missing(p, ADAPTER)) gone.push_back(p);
        for (const auto& p : gone) drop_adapter(p, fx);
        gone.clear();
        for (const auto& [p, _] : devices_)
            if (missing(p, DEVICE)) gone.push_back(p);
        for (const auto& p : gone) drop_device(p, fx);
        std::erase_if(services_, [&](const auto& s) { return missing(s.first, GATT_SERVICE); });
        std::erase_if(chars_, [&](const auto& c) { return missing(c.first, GATT_CHAR); });
        // Applied as full announcements: new objects are created, and characteristic values in the
        // read raise no notifications.
        for (const auto& u : updates) apply(u, true, fx);
    }

    // Fails while nobody owns the name, which is how start() learns that BlueZ is not running.
    std::expected<std::string, std::string> name_owner() {
        std::string owner;
        auto r = conn_->call(
            {BUS_DRIVER, "/org/freedesktop/DBus", BUS_DRIVER, "GetNameOwner"},
            [](sdbus::MethodCall& m) { m << std::string(BLUEZ); }, [&](sdbus::MethodReply& m) { m >> owner; },
            options_.call_limit);
        if (!r) return std::unexpected(r.error());
        return owner;
    }

    const Options options_;
    std::unique_ptr<dbus::Connection> conn_;
    // Declared after conn_ so that the slots are destroyed before the connection.
    std::vector<sdbus::Slot> matches_;

    // Guards every member declared below it. conn_ and matches_ are set up in start() instead and
    // do not take this lock.
    mutable std::mutex mu_;
    std::condition_variable changed_;
    std::string owner_;  // BlueZ's unique name on the bus
    bool bus_lost_ = false;
    std::map<std::string, bool> adapters_;  // path → powered
    std::map<std::string, DeviceRec> devices_;
    std::map<std::string, ServiceRec> services_;
    std::map<std::string, CharRec> chars_;
    // Only counts up, so a device that is dropped and found again goes to the end of the list.
    uint64_t next_order_ = 0;
    Streams<AdapterEvent> events_;   // by adapter path
    Streams<Notification> notes_;    // by device path
};

// ---------------------------------------------------------------------------------------------
// The central's objects

class BluezPeripheral final : public Peripheral {
public:
    // Holds just the path and id; everything changeable is asked of the hub. Several objects for
    // one device therefore behave alike, and each keeps the hub and its connection alive.
    BluezPeripheral(std::shared_ptr<Hub> hub, std::string path, Uuid id)
        : hub_(std::move(hub)), path_(std::move(path)), id_(id) {}

    Uuid id() const override { return id_; }

    Result<std::optional<AdvertisedProperties>> properties() override {
        auto d = hub_->device(path_);
        if (!d) return std::unexpected(failure("the device is gone"));
        // An empty optional means that the device is known but has shown neither a name nor
        // manufacturer data so far, which is not an error.
        if (!d->name && d->manufacturer.empty()) return std::optional<AdvertisedProperties>();
        return AdvertisedProperties{d->name, d->manufacturer};
    }

    Result<void> connect() override { return hub_->call(path_, DEVICE, "Connect", {}, {}, hub_->options().connect_limit); }
    Result<void> disconnect() override { return hub_->call(path_, DEVICE, "Disconnect"); }

    // Asks BlueZ directly instead of reading the record, so the answer does not depend on a signal
    // having arrived. It costs a round trip and fails if BlueZ does not answer.
    Result<bool> is_connected() override {
        bool connected = false;
        auto r = hub_->call(
            path_, PROPERTIES, "Get",
            [](sdbus::MethodCall& m) { m << std::string(DEVICE) << std::string("Connected"); },
            [&](sdbus::MethodReply& m) {
                sdbus::Variant v;
                m >> v;
                connected = v.get<bool>();
            });
        if (!r) return std::unexpected(r.error());
        return connected;
    }

    // Sends no request: BlueZ resolves the services by itself after connecting, and this waits for
    // the result. Call connect() first, or the wait runs to its limit unless the services are
    // already resolved.
    Result<void> discover_services() override { return hub_->wait_resolved(path_); }
    std::vector<Characteristic> characteristics() override { return hub_->characteristics_of(path_); }

    Result<void> subscribe(const Characteristic& c) override {
        auto path = find(c);
        if (!path) return std::unexpected(path.error());
        // The values then arrive as PropertiesChanged signals and reach the streams from
        // notifications(). Values that come before such a stream is open are dropped.
        return hub_->call(*path, GATT_CHAR, "StartNotify");
    }

    Result<Bytes> read(const Characteristic& c) override {
        auto path = find(c);
        if (!path) return std::unexpected(path.error());
        Bytes value;
        // ReadValue expects a dictionary of options, so an empty one is sent.
        auto r = hub_->call(
            *path, GATT_CHAR, "ReadValue", [](sdbus::MethodCall& m) { m << std::map<std::string, sdbus::Variant>{}; },
            [&](sdbus::MethodReply& m) { m >> value; });
        if (!r) return std::unexpected(r.error());
        return value;
    }

    Result<void> write(const Characteristic& c, const Bytes& value, WriteType type) override {
        auto path = find(c);
        if (!path) return std::unexpected(path.error());
        // BlueZ's names for the two kinds of write: a "request" is acknowledged by the peripheral,
        // a "command" is not.
        const std::string kind = type == WriteType::WithResponse ? "request" : "command";
        return hub_->call(*path, GATT_CHAR, "WriteValue", [&](sdbus::MethodCall& m) {
            m << value << std::map<std::string, sdbus::Variant>{{"type", sdbus::Variant(kind)}};
        });
    }

    Result<std::shared_ptr<Stream<Notification>>> notifications() override { return hub_->open_notes(path_); }

private:
    // Looks the path up for each operation instead of storing it, so it follows the record when
    // services are removed and found anew.
    Result<std::string> find(const Characteristic& c) const {
        if (auto p = hub_->char_path(path_, c)) return *p;
        return std::unexpected(failure(fmt::format("characteristic {} is not there", c.uuid.str())));
    }

    std::shared_ptr<Hub> hub_;
    const std::string path_;
    const Uuid id_;
};

class BluezAdapter final : public Adapter {
public:
    BluezAdapter(std::shared_ptr<Hub> hub, std::string path) : hub_(std::move(hub)), path_(std::move(path)) {}

    Result<void> start_scan() override {
        // Limits the discovery to Bluetooth LE. It is set before the start so that the scan runs
        // with it, and if it fails no scan is started.
        auto r = hub_->call(path_, ADAPTER, "SetDiscoveryFilter", [](sdbus::MethodCall& m) {
            m << std::map<std::string, sdbus::Variant>{{"Transport", sdbus::Variant(std::string("le"))}};
        });
        if (!r) return r;
        return hub_->call(path_, ADAPTER, "StartDiscovery");
    }

    Result<void> stop_scan() override { return hub_->call(path_, ADAPTER, "StopDiscovery"); }

    Result<std::vector<std::shared_ptr<Peripheral>>> peripherals() override {
        auto devices = hub_->devices_of(path_);
        if (!devices) return std::unexpected(failure(fmt::format("adapter {} is gone", path_)));
        std::vector<std::shared_ptr<Peripheral>> out;
        // These are all devices on record with an id, including ones BlueZ knew before this scan,
        // so being listed does not prove that a device is in range.
        for (auto& [path, id] : *devices) out.push_back(std::make_shared<BluezPeripheral>(hub_, path, id));
        return out;
    }

    Result<std::shared_ptr<Stream<AdapterEvent>>> events() override { return hub_->open_events(path_); }

private:
    std::shared_ptr<Hub> hub_;
    const std::string path_;
};

class BluezCentral final : public Central {
public:
    explicit BluezCentral(std::shared_ptr<Hub> hub) : hub_(std::move(hub)) {}

    Result<std::vector<std::shared_ptr<Adapter>>> adapters() override {
        // Reads everything again first, which also refills the record after a restart of BlueZ has
        // emptied it. With no adapter switched on, the result is an empty list and not an error.
        if (auto r = hub_->refresh(); !r) return std::unexpected(failure(r.error()));
        std::vector<std::shared_ptr<Adapter>> out;
        for (auto& path : hub_->powered_adapters()) out.push_back(std::make_shared<BluezAdapter>(hub_, path));
        return out;
    }

private:
    std::shared_ptr<Hub> hub_;
};

}  // namespace

std::expected<std::shared_ptr<Central>, LibraryError> open(const Options& options) {
    auto hub = std::make_shared<Hub>(options);
    // On failure the hub is destroyed here, and its destructor stops the connection if one was
    // opened.
    if (auto r = hub->start(); !r) return std::unexpected(failure(r.error()));
    return std::make_shared<BluezCentral>(std::move(hub));
}

// Puts the six address bytes into the last six bytes of the id: "F1:E2:D3:C4:B5:A6" fills bytes 10
// to 15 with F1 E2 D3 C4 B5 A6. Upper and lower case give the same id; anything not in this form
// gives nothing.
std::optional<Uuid> device_id(std::string_view address) {
    // "F1:E2:D3:C4:B5:A6"
    if (address.size() != 17) return std::nullopt;
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    Uuid id;
    for (size_t i = 0; i < 6; ++i) {
        // The pairs start at 0, 3, 6, 9, 12 and 15, each after the first with a colon just before
        // it. The last digit read is at 16, the end of the 17 characters checked above.
        const size_t at = i * 3;
        if (i > 0 && address[at - 1] != ':') return std::nullopt;
        const int hi = hex(address[at]), lo = hex(address[at + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        // For "F1", hi is 15 and lo is 1, so 15 << 4 | 1 gives 241, which is 0xF1.
        id.bytes[10 + i] = static_cast<uint8_t>(hi << 4 | lo);
    }
    return id;
}

}  // namespace corvane::ble::bluez
