/*
 * Starts a private dbus-daemon for a test and puts objects on it that answer under org.bluez the
 * way BlueZ does, with simulated peripherals behind them. A method call is first counted and
 * perhaps failed or held by intercept(), then changes the records in Impl under mu; property
 * changes are signalled once mu is released. Notifications take another path: a peripheral's
 * stream wakes the forwarding thread, and pump() turns each one into a change of the
 * characteristic's Value. Devices stay off the bus until discovery starts, unless marked as seen
 * before, and GATT objects exist only while a device is linked.
 */
#include "bluez_standin.h"

#include <fmt/format.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <set>
#include <stdexcept>
#include <stop_token>

extern char** environ;

namespace testing_support {

using corvane::Bytes;
using corvane::ble::Characteristic;
using corvane::ble::Notification;
using corvane::ble::Stream;
using corvane::ble::Uuid;

// ---------------------------------------------------------------------------------------------
// The private bus

PrivateBus::PrivateBus() : dir_("kestrin-bus") {
    const auto config = dir_.path() / "bus.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig>\n"
                             "  <type>session</type>\n"
                             "  <listen>unix:path="
                          << (dir_.path() / "bus").native()
                          << "</listen>\n"
                             "  <auth>EXTERNAL</auth>\n"
                             "  <policy context=\"default\">\n"
                             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                             "    <allow eavesdrop=\"true\"/>\n"
                             "    <allow own=\"*\"/>\n"
                             "  </policy>\n"
                             "</busconfig>\n";
    int out[2];
    // Close-on-exec keeps both pipe ends out of the daemon; the dup2 below gives it a copy of the
    // write end as stdout, without that flag. The parent closes its own write end after the spawn,
    // so that reading meets end of file if the daemon dies before printing an address.
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error(std::strerror(errno));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // What the daemon has to say (it cannot raise its file limit in a container) goes to a file.
    const std::string log = (dir_.path() / "bus.log").native();
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const std::string config_arg = "--config-file=" + config.native();
    // With --nofork the spawned process is the daemon itself, so pid_ is the right process for
    // stop() to signal and reap. The pointer into config_arg has to stay valid until the spawn
    // returns.
    char* argv[] = {const_cast<char*>("dbus-daemon"), const_cast<char*>(config_arg.c_str()),
                    const_cast<char*>("--nofork"), const_cast<char*>("--nopidfile"),
                    const_cast<char*>("--print-address=1"), nullptr};
    const int rc = ::posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    // posix_spawnp returns the error number instead of setting errno, hence strerror(rc).
    if (rc != 0) {
        ::close(out[0]);
        pid_ = -1;
        throw std::runtime_error(fmt::format("dbus-daemon: {}", std::strerror(rc)));
    }
    // The daemon prints its address once it listens.
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') address_.push_back(c);
    ::close(out[0]);
    // Nothing was read, so the daemon closed its output without an address. It has to be stopped
    // here, because the destructor does not run for an object whose constructor throws.
    if (address_.empty()) {
        stop();
        throw std::runtime_error("dbus-daemon gave no address");
    }
}

// The body runs before the members are destroyed, so the daemon has ended by the time dir_, which
// holds its socket and log, goes away.
PrivateBus::~PrivateBus() { stop(); }

// Asks the daemon itself through a connection opened just for this call, so that connection has to
// be left out of the count. A running StandIn on the same bus does count.
size_t PrivateBus::clients() const {
    auto conn = corvane::ble::dbus::Connection::open(address_);
    if (!conn) throw std::runtime_error(conn.error());
    (*conn)->start({});
    std::vector<std::string> names;
    auto r = (*conn)->call({"org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "ListNames"}, {},
                           [&](sdbus::MethodReply& m) { m >> names; }, std::chrono::seconds(5));
    if (!r) throw std::runtime_error(r.error());
    const std::string own = (*conn)->bus().getUniqueName();
    size_t n = 0;
    // Each connection has one unique name starting with a colon; well-known names are skipped.
    // With org.freedesktop.DBus, org.bluez, :1.0 and :1.4 listed and :1.4 being our own, the
    // result is 1.
    for (const auto& name : names) n += name.starts_with(':') && name != own;
    return n;
}

void PrivateBus::stop() {
    // The guard makes a second call do nothing. It also keeps kill() from getting 0 or -1, which
    // would signal a whole process group or every process it may reach.
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    // A signal can interrupt the wait, so it is repeated on EINTR; leaving early would leave the
    // daemon unreaped.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
}

// ---------------------------------------------------------------------------------------------
// The stand-in's objects

namespace {

constexpr const char* ADAPTER = "org.bluez.Adapter1";
constexpr const char* DEVICE = "org.bluez.Device1";
constexpr const char* GATT_SERVICE = "org.bluez.GattService1";
constexpr const char* GATT_CHAR = "org.bluez.GattCharacteristic1";

using Object = std::shared_ptr<sdbus::IObject>;

// Turns the flag bits into the strings BlueZ uses in a characteristic's Flags. For example kRead |
// kNotify gives "read" and "notify"; bits without a name here add nothing.
std::vector<std::string> flag_names(uint8_t flags) {
    using namespace corvane::ble;
    std::vector<std::string> out;
    if (flags & kRead) out.emplace_back("read");
    if (flags & kWriteWithoutResponse) out.emplace_back("write-without-response");
    if (flags & kWrite) out.emplace_back("write");
    if (flags & kNotify) out.emplace_back("notify");
    if (flags & kIndicate) out.emplace_back("indicate");
    return out;
}

}  // namespace

std::string StandIn::device_path(const std::string& adapter, const std::string& address) {
    // D-Bus object paths allow only letters, digits and underscores between slashes, so the colons
    // have to go: F1:E2:D3:C4:B5:05 ends the path as dev_F1_E2_D3_C4_B5_05.
    std::string tail = address;
    for (char& c : tail)
        if (c == ':') c = '_';
    return adapter_path(adapter) + "/dev_" + tail;
}

// Builds test addresses that differ in the last byte only, always as two upper-case hex digits: 5
// gives F1:E2:D3:C4:B5:05.
std::string address_of(uint8_t last) { return fmt::format("F1:E2:D3:C4:B5:{:02X}", last); }

// Holds the records behind the bus objects. The test's thread, the bus's thread and the forwarding
// thread all reach them, so the usual pattern is to copy what is needed under mu, release it, and
// then create objects or emit signals from the copies.
struct StandIn::Impl {
    struct CharRec {
        std::string path;
        Characteristic c;
        // The last notification that pump() passed on; empty after each connect. ReadValue answers
        // from the simulated peripheral and leaves this alone.
        Bytes value;
        bool notifying = false;
        // Null between the moment connect() stores the record and the moment it has made the
        // object.
        Object obj;
    };
    struct ServiceRec {
        std::string path;
        Uuid uuid;
        Object obj;
    };
    struct DeviceRec {
        std::string adapter;
        Device device;
        // Set as soon as export_device() begins, so that StartDiscovery does not pick the same
        // device a second time. Dropping the link does not clear it.
        bool exported = false;
        bool connected = false;
        // Turned on after connected and with a signal of its own, so a client can see a device
        // that is connected but not yet resolved.
        bool resolved = false;
        Object obj;
        std::vector<ServiceRec> services;
        std::vector<CharRec> chars;
        std::shared_ptr<Stream<Notification>> notes;
    };
    struct AdapterRec {
        bool powered = true;
        bool discovering = false;
        // The Transport of the latest SetDiscoveryFilter call; a filter without one, or with one
        // that is not a string, empties it again.
        std::optional<std::string> transport;
        Object obj;
    };

    std::unique_ptr<corvane::ble::dbus::Connection> conn;
    // Lock rule (see dbus.h): never held while calling into sdbus-c++.
    mutable std::mutex mu;
    std::map<std::string, std::pair<std::string, std::string>> failing;
    std::set<std::string> hanging;
    std::map<std::string, int> calls;
    // Calls held back by hang(). Results differ in type with their reply values; shared_ptr<void>
    // lets them share one vector and still be destroyed as what they are.
    std::vector<std::shared_ptr<void>> unanswered;
    std::map<std::string, AdapterRec> adapters;  // by name
    std::map<std::string, DeviceRec> devices;    // by address
    std::shared_ptr<corvane::ble::Waker> waker = std::make_shared<corvane::ble::Waker>();
    // Declared last so that it is destroyed first: a jthread asks for a stop and joins in its
    // destructor, while the members its loop uses still exist.
    std::jthread forward;

    // ----- Method knobs (on the bus's thread)

    // Counts the call and answers it when a knob says so; false when the method goes on.
    template <class... R>
    bool intercept(const std::string& method, sdbus::Result<R...>& result) {
        // The error is copied out so that the reply can be sent after mu is released.
        std::optional<std::pair<std::string, std::string>> error;
        {
            std::lock_guard g(mu);
            // Counted before the knobs are looked at, so calls() includes the calls that were
            // failed or left hanging.
            ++calls[method];
            if (hanging.contains(method)) {
                // Hanging wins over failing when both are set for a method. The result is moved
                // away here, so a handler must return at once when intercept() gives true.
                unanswered.push_back(std::make_shared<sdbus::Result<R...>>(std::move(result)));
                return true;
            }
            if (auto it = failing.find(method); it != failing.end()) error = it->second;
        }
        if (!error) return false;
        result.returnError(sdbus::Error(error->first, error->second));
        return true;
    }

    // ----- Objects

    void emit_changed(const Object& obj, const char* iface, std::vector<std::string> props) {
        // The object is null when there is nothing on the bus to speak for, for instance when
        // StartNotify found no record. The caller must not hold mu: emitting the signal reads the
        // new values through the registered getters, and those lock mu themselves.
        if (!obj) return;
        obj->emitPropertiesChangedSignal(iface, props);
        conn->wake();
    }
    void announce(const Object& obj) {
        // Has no null check, because its callers pass objects they have just made.
        obj->emitInterfacesAddedSignal();
        conn->wake();
    }
    void withdraw(const Object& obj) {
        // A device that was never exported has no object, and remove_device() relies on that being
        // accepted here.
        if (!obj) return;
        obj->emitInterfacesRemovedSignal();
        conn->wake();
    }

    // The getters look the adapter up by name on each read instead of keeping a reference to its
    // record, so they report false once the record has been erased.
    Object make_adapter(const std::string& name) {
        Object o = sdbus::createObject(conn->bus(), adapter_path(name));
        o->registerProperty("Address").onInterface(ADAPTER).withGetter([] { return std::string("00:1A:7D:DA:71:13"); });
        o->registerProperty("Powered").onInterface(ADAPTER).withGetter([this, name] {
            std::lock_guard g(mu);
            auto it = adapters.find(name);
            return it != adapters.end() && it->second.powered;
        });
        o->registerProperty("Discovering").onInterface(ADAPTER).withGetter([this, name] {
            std::lock_guard g(mu);
            auto it = adapters.find(name);
            return it != adapters.end() && it->second.discovering;
        });
        o->registerMethod("SetDiscoveryFilter")
            .onInterface(ADAPTER)
            .implementedAs([this, name](sdbus::Result<>&& r, std::map<std::string, sdbus::Variant> filter) {
                if (intercept("SetDiscoveryFilter", r)) return;
                std::optional<std::string> transport;
                if (auto it = filter.find("Transport"); it != filter.end() && it->second.containsValueOfType<std::string>())
                    transport = it->second.get<std::string>();
                {
                    std::lock_guard g(mu);
                    adapters[name].transport = transport;
                }
                r.returnResults();
            });
        o->registerMethod("StartDiscovery").onInterface(ADAPTER).implementedAs([this, name](sdbus::Result<>&& r) {
            if (intercept("StartDiscovery", r)) return;
            std::vector<std::string> appearing;
            Object obj;
            {
                std::lock_guard g(mu);
                AdapterRec& a = adapters[name];
                if (!a.powered) return r.returnError(sdbus::Error("org.bluez.Error.NotReady", "Resource Not Ready"));
                a.discovering = true;
                obj = a.obj;
                // Only the addresses are collected here, since export_device() takes mu itself.
                // Devices exported earlier are left out, so a repeated StartDiscovery announces
                // just those added since.
                for (auto& [address, d] : devices)
                    if (d.adapter == name && !d.exported) appearing.push_back(address);
            }
            // Discovering is signalled first, then the devices appear, and the reply comes last.
            emit_changed(obj, ADAPTER, {"Discovering"});
            for (const auto& address : appearing) export_device(address);
            r.returnResults();
        });
        o->registerMethod("StopDiscovery").onInterface(ADAPTER).implementedAs([this, name](sdbus::Result<>&& r) {
            if (intercept("StopDiscovery", r)) return;
            Object obj;
            {
                std::lock_guard g(mu);
                AdapterRec& a = adapters[name];
                // Stopping a scan that is not running is an error, so a client that stops twice
                // gets Failed the second time.
                if (!a.discovering) return r.returnError(sdbus::Error("org.bluez.Error.Failed", "No discovery started"));
                a.discovering = false;
                obj = a.obj;
            }
            emit_changed(obj, ADAPTER, {"Discovering"});
            r.returnResults();
        });
        o->finishRegistration();
        return o;
    }

    // What a device advertises is copied into the getters and stays fixed for the object's life;
    // Connected and ServicesResolved are looked up in the record on each read.
    Object make_device(const std::string& address, const std::string& adapter, const Device& device) {
        Object o = sdbus::createObject(conn->bus(), device_path(adapter, address));
        o->registerProperty("Address").onInterface(DEVICE).withGetter([address] { return address; });
        o->registerProperty("Adapter").onInterface(DEVICE).withGetter(
            [adapter] { return sdbus::ObjectPath(adapter_path(adapter)); });
        // BlueZ leaves out what a device has not told.
        if (device.name) o->registerProperty("Name").onInterface(DEVICE).withGetter([n = *device.name] { return n; });
        if (!device.manufacturer.empty())
            o->registerProperty("ManufacturerData").onInterface(DEVICE).withGetter([m = device.manufacturer] {
                std::map<uint16_t, sdbus::Variant> out;
                // Each company's bytes are wrapped in a variant because BlueZ's ManufacturerData
                // maps a 16-bit company number to a variant, not directly to bytes.
                for (const auto& [company, data] : m) out.emplace(company, sdbus::Variant(data));
                return out;
            });
        o->registerProperty("RSSI").onInterface(DEVICE).withGetter([] { return int16_t{-58}; });
        o->registerProperty("Paired").onInterface(DEVICE).withGetter([] { return false; });
        o->registerProperty("Connected").onInterface(DEVICE).withGetter([this, address] {
            std::lock_guard g(mu);
            auto it = devices.find(address);
            return it != devices.end() && it->second.connected;
        });
        o->registerProperty("ServicesResolved").onInterface(DEVICE).withGetter([this, address] {
            std::lock_guard g(mu);
            auto it = devices.find(address);
            return it != devices.end() && it->second.resolved;
        });
        o->registerMethod("Connect").onInterface(DEVICE).implementedAs([this, address](sdbus::Result<>&& r) {
            if (intercept("Connect", r)) return;
            // connect() returns an error or nothing, and nothing also stands for a device that was
            // already connected. The reply goes out after connect() has emitted all its signals.
            if (auto error = connect(address)) return r.returnError(*error);
            r.returnResults();
        });
        o->registerMethod("Disconnect").onInterface(DEVICE).implementedAs([this, address](sdbus::Result<>&& r) {
            if (intercept("Disconnect", r)) return;
            // Does nothing for a device without a link, so Disconnect succeeds then too.
            drop_link(address);
            r.returnResults();
        });
        o->finishRegistration();
        return o;
    }

    Object make_service(const std::string& path, const std::string& device, const Uuid& uuid) {
        Object o = sdbus::createObject(conn->bus(), path);
        o->registerProperty("UUID").onInterface(GATT_SERVICE).withGetter([u = uuid.str()] { return u; });
        o->registerProperty("Device").onInterface(GATT_SERVICE).withGetter([device] { return sdbus::ObjectPath(device); });
        o->registerProperty("Primary").onInterface(GATT_SERVICE).withGetter([] { return true; });
        o->finishRegistration();
        return o;
    }

    // The record of the characteristic at `path` (mu held).
    CharRec* char_at(const std::string& address, const std::string& path) {
        // The pointer leads into the device's vector, which connect() assigns and drop_link()
        // empties, so it must not be used after mu is released.
        auto d = devices.find(address);
        if (d == devices.end()) return nullptr;
        for (auto& c : d->second.chars)
            if (c.path == path) return &c;
        return nullptr;
    }

    // Value and Notifying find the record by address and path on each read, giving an empty value
    // and false once the link is gone. The methods keep their own copy of the characteristic to
    // hand to the simulated peripheral.
    Object make_char(const std::string& address, const std::string& path, const std::string& service, const Characteristic& c) {
        Object o = sdbus::createObject(conn->bus(), path);
        o->registerProperty("UUID").onInterface(GATT_CHAR).withGetter([u = c.uuid.str()] { return u; });
        o->registerProperty("Service").onInterface(GATT_CHAR).withGetter([service] { return sdbus::ObjectPath(service); });
        o->registerProperty("Flags").onInterface(GATT_CHAR).withGetter([f = c.flags] { return flag_names(f); });
        o->registerProperty("Value").onInterface(GATT_CHAR).withGetter([this, address, path] {
            std::lock_guard g(mu);
            CharRec* rec = char_at(address, path);
            return rec ? rec->value : Bytes{};
        });
        o->registerProperty("Notifying").onInterface(GATT_CHAR).withGetter([this, address, path] {
            std::lock_guard g(mu);
            CharRec* rec = char_at(address, path);
            return rec && rec->notifying;
        });
        o->registerMethod("ReadValue")
            .onInterface(GATT_CHAR)
            .implementedAs([this, address, c](sdbus::Result<Bytes>&& r, std::map<std::string, sdbus::Variant>) {
                if (intercept("ReadValue", r)) return;
                auto value = sim_of(address)->read(c);
                if (!value) return r.returnError(sdbus::Error("org.bluez.Error.Failed", value.error().message));
                r.returnResults(*value);
            });
        o->registerMethod("WriteValue")
            .onInterface(GATT_CHAR)
            .implementedAs([this, address, c](sdbus::Result<>&& r, Bytes value, std::map<std::string, sdbus::Variant> options) {
                if (intercept("WriteValue", r)) return;
                // Without a usable type option the write counts as a request. Only "command"
                // selects a write without response; every other string is treated as a write with
                // response.
                std::string type = "request";
                if (auto it = options.find("type"); it != options.end() && it->second.containsValueOfType<std::string>())
                    type = it->second.get<std::string>();
                const auto kind = type == "command" ? corvane::ble::WriteType::WithoutResponse
                                                    : corvane::ble::WriteType::WithResponse;
                // The launch monitor answers from here; its notifications go out on the forwarding thread.
                auto done = sim_of(address)->write(c, value, kind);
                if (!done) return r.returnError(sdbus::Error("org.bluez.Error.Failed", done.error().message));
                r.returnResults();
            });
        o->registerMethod("StartNotify").onInterface(GATT_CHAR).implementedAs([this, address, path, c](sdbus::Result<>&& r) {
            if (intercept("StartNotify", r)) return;
            Object obj;
            {
                std::lock_guard g(mu);
                if (CharRec* rec = char_at(address, path)) {
                    // Set before subscribing, because pump() drops notifications of
                    // characteristics that are not marked as notifying; one sent right at
                    // subscription would otherwise be lost.
                    rec->notifying = true;
                    obj = rec->obj;
                }
            }
            (void)sim_of(address)->subscribe(c);
            emit_changed(obj, GATT_CHAR, {"Notifying"});
            r.returnResults();
        });
        o->finishRegistration();
        return o;
    }

    // Returns a shared pointer, so the peripheral outlives a removal of the device while the
    // caller uses it without mu. An unknown address throws std::out_of_range.
    std::shared_ptr<corvane::ble::sim::SimPeripheral> sim_of(const std::string& address) {
        std::lock_guard g(mu);
        return devices.at(address).device.sim;
    }

    // Runs on the test's thread from add_device() or on the bus's thread from StartDiscovery. It
    // takes mu twice, because the object has to be made without it, and stores the object before
    // announcing it so that a Connect that follows finds it in the record.
    void export_device(const std::string& address) {
        std::string adapter;
        Device device;
        {
            std::lock_guard g(mu);
            DeviceRec& d = devices.at(address);
            d.exported = true;
            adapter = d.adapter;
            device = d.device;
        }
        Object obj = make_device(address, adapter, device);
        {
            std::lock_guard g(mu);
            devices.at(address).obj = obj;
        }
        announce(obj);
    }

    // Connects a device: its GATT objects appear, then Connected and ServicesResolved turn on.
    std::optional<sdbus::Error> connect(const std::string& address) {
        std::shared_ptr<corvane::ble::sim::SimPeripheral> sim;
        std::string path;
        {
            std::lock_guard g(mu);
            DeviceRec& d = devices.at(address);
            if (!adapters[d.adapter].powered) return sdbus::Error("org.bluez.Error.NotReady", "Resource Not Ready");
            // Already linked: success, with no new objects or signals.
            if (d.connected) return std::nullopt;
            sim = d.device.sim;
            path = device_path(d.adapter, address);
        }
        if (auto r = sim->connect(); !r) return sdbus::Error("org.bluez.Error.Failed", r.error().message);
        (void)sim->discover_services();

        std::vector<ServiceRec> services;
        std::vector<CharRec> chars;
        // Services and characteristics draw on one counter. Two characteristics of a first service
        // and one of a second give service000a, char000b, char000c, then service000d and char000e.
        unsigned handle = 0x000a;
        for (const Characteristic& c : sim->characteristics()) {
            auto s = std::find_if(services.begin(), services.end(), [&](const auto& x) { return x.uuid == c.service; });
            if (s == services.end()) {
                services.push_back({fmt::format("{}/service{:04x}", path, handle++), c.service, nullptr});
                // push_back may have moved the vector's storage, so the iterator is taken anew.
                s = services.end() - 1;
            }
            chars.push_back({fmt::format("{}/char{:04x}", s->path, handle++), c, {}, false, nullptr});
        }
        {
            std::lock_guard g(mu);
            DeviceRec& d = devices.at(address);
            // The records go in before their objects exist, because the characteristics' getters
            // and StartNotify look them up by path.
            d.services = services;
            d.chars = chars;
        }
        for (auto& s : services) s.obj = make_service(s.path, path, s.uuid);
        for (auto& c : chars) {
            // The service's path is all before the last slash: .../service000a/char000b gives
            // .../service000a.
            const std::string service = c.path.substr(0, c.path.rfind('/'));
            c.obj = make_char(address, c.path, service, c.c);
        }
        Object device_obj;
        {
            std::lock_guard g(mu);
            DeviceRec& d = devices.at(address);
            // The stored vectors are copies of the local ones, so the same index means the same
            // entry. This counts on nothing having replaced them since they were stored.
            for (size_t i = 0; i < services.size(); ++i) d.services[i].obj = services[i].obj;
            for (size_t i = 0; i < chars.size(); ++i) d.chars[i].obj = chars[i].obj;
            d.connected = true;
            device_obj = d.obj;
        }
        // Services are announced before their characteristics, and both before Connected and
        // ServicesResolved, so a client that waits for ServicesResolved has already been told of
        // all the GATT objects.
        for (auto& s : services) announce(s.obj);
        for (auto& c : chars) announce(c.obj);
        emit_changed(device_obj, DEVICE, {"Connected"});
        {
            std::lock_guard g(mu);
            devices.at(address).resolved = true;
        }
        emit_changed(device_obj, DEVICE, {"ServicesResolved"});
        return std::nullopt;
    }

    // Drops a device's link: its GATT objects go, Connected and ServicesResolved turn off.
    void drop_link(const std::string& address) {
        std::vector<ServiceRec> services;
        std::vector<CharRec> chars;
        Object device_obj;
        std::shared_ptr<corvane::ble::sim::SimPeripheral> sim;
        {
            std::lock_guard g(mu);
            auto it = devices.find(address);
            if (it == devices.end() || !it->second.connected) return;
            DeviceRec& d = it->second;
            // Swapping takes the records away from the getters at once, while the local vectors
            // keep the objects alive until their removal has been signalled.
            services.swap(d.services);
            chars.swap(d.chars);
            d.connected = false;
            d.resolved = false;
            device_obj = d.obj;
            sim = d.device.sim;
        }
        // The reverse of connect(): characteristics go before the services they belong to.
        for (auto& c : chars) withdraw(c.obj);
        for (auto& s : services) withdraw(s.obj);
        emit_changed(device_obj, DEVICE, {"Connected", "ServicesResolved"});
        (void)sim->disconnect();
    }

    // Sends the simulated peripherals' notifications as changes of their characteristic's Value,
    // for the characteristics being notified.
    void pump() {
        // The addresses are copied because mu is released between notifications and the map may
        // change meanwhile; each turn below looks the device up again.
        std::vector<std::string> addresses;
        {
            std::lock_guard g(mu);
            for (const auto& [address, d] : devices) addresses.push_back(address);
        }
        for (const auto& address : addresses) {
            for (;;) {
                Notification n;
                Object obj;
                {
                    std::lock_guard g(mu);
                    auto it = devices.find(address);
                    if (it == devices.end() || !it->second.notes) break;
                    // Ends this device's turn when its stream has no value to give.
                    if (it->second.notes->pull(n) != corvane::ble::Pull::Value) break;
                    // Matches by UUID and takes the first characteristic that is notifying. The
                    // inner break leaves only this search; a notification that matches none is
                    // dropped and the next one is pulled.
                    for (auto& c : it->second.chars)
                        if (c.c.uuid == n.uuid && c.notifying) {
                            c.value = n.value;
                            obj = c.obj;
                            break;
                        }
                }
                // Emitted before the next one is pulled, because the signal takes its value from
                // the record: two notifications in a row give two signals, each with its own
                // bytes.
                if (obj) emit_changed(obj, GATT_CHAR, {"Value"});
            }
        }
    }
};

// ---------------------------------------------------------------------------------------------

StandIn::StandIn(const std::string& bus_address) : impl_(std::make_unique<Impl>()) {
    auto conn = corvane::ble::dbus::Connection::open(bus_address);
    if (!conn) throw std::runtime_error(conn.error());
    impl_->conn = std::move(*conn);
    impl_->conn->bus().requestName("org.bluez");
    // The object manager at the root is what lets clients list the objects below it and hear of
    // their coming and going. The floating slot ties it to the connection's lifetime, so there is
    // no handle to keep.
    impl_->conn->bus().addObjectManager("/", sdbus::floating_slot);
    impl_->conn->start({});
    Impl* self = impl_.get();
    impl_->forward = std::jthread([self](std::stop_token stop) {
        // The wait below watches only the waker, so a stop request has to wake it too, or joining
        // the thread would block.
        std::stop_callback wake(stop, [self] { self->waker->wake(); });
        uint64_t seen = 0;
        while (!stop.stop_requested()) {
            {
                std::unique_lock g(self->waker->mu);
                // Comparing generations catches wakes that came while pump() was running. If the
                // count goes from 4 to 7 meanwhile, the wait returns at once and a single further
                // pass drains the streams.
                self->waker->cv.wait(g, [&] { return stop.stop_requested() || self->waker->generation != seen; });
                seen = self->waker->generation;
            }
            if (!stop.stop_requested()) self->pump();
        }
    });
}

StandIn::~StandIn() {
    // Assigning an empty jthread requests a stop and joins. This comes before the connection is
    // stopped, because pump() emits signals through it.
    impl_->forward = {};
    impl_->conn->stop();
    // The bus's thread is over: the objects and the calls never answered can go.
    impl_->devices.clear();
    impl_->adapters.clear();
    impl_->unanswered.clear();
}

void StandIn::add_adapter(const std::string& name, bool powered) {
    {
        std::lock_guard g(impl_->mu);
        // The record is in place before the object is made, so its getters have the right state to
        // report from the start.
        impl_->adapters[name].powered = powered;
    }
    Object obj = impl_->make_adapter(name);
    {
        std::lock_guard g(impl_->mu);
        impl_->adapters[name].obj = obj;
    }
    impl_->announce(obj);
}

void StandIn::set_powered(const std::string& name, bool powered) {
    std::vector<std::string> linked;
    Object obj;
    {
        std::lock_guard g(impl_->mu);
        // Throws std::out_of_range for an adapter that was not added.
        auto& a = impl_->adapters.at(name);
        a.powered = powered;
        if (!powered) a.discovering = false;
        obj = a.obj;
        for (const auto& [address, d] : impl_->devices)
            if (d.adapter == name && d.connected) linked.push_back(address);
    }
    // The links are dropped after mu is released, since drop_link() takes it, and before Powered
    // is signalled. Turning the power back on does not restore them.
    if (!powered)
        for (const auto& address : linked) impl_->drop_link(address);
    impl_->emit_changed(obj, ADAPTER, {"Powered"});
}

void StandIn::remove_adapter(const std::string& name) {
    std::vector<std::string> its;
    {
        std::lock_guard g(impl_->mu);
        for (const auto& [address, d] : impl_->devices)
            if (d.adapter == name) its.push_back(address);
    }
    // Devices go before their adapter. Their addresses were collected first because
    // remove_device() takes mu and erases from the map being walked.
    for (const auto& address : its) remove_device(address);
    Object obj;
    {
        std::lock_guard g(impl_->mu);
        // The copy keeps the object alive past the erase, so that it can still signal its own
        // removal.
        obj = impl_->adapters.at(name).obj;
        impl_->adapters.erase(name);
    }
    impl_->withdraw(obj);
}

void StandIn::add_device(const std::string& adapter, Device device) {
    // Both values are read before the device is moved into its record.
    const std::string address = device.address;
    const bool now = device.seen_before_scan;
    auto notes = device.sim->notifications();
    {
        std::lock_guard g(impl_->mu);
        Impl::DeviceRec& d = impl_->devices[address];
        d.adapter = adapter;
        d.device = std::move(device);
        if (notes) d.notes = *notes;
    }
    // Attached once the record holds the stream, so that a wake finds it when pump() goes through
    // the devices.
    if (notes) (*notes)->attach(impl_->waker);
    // Other devices come onto the bus with the next StartDiscovery on their adapter.
    if (now) impl_->export_device(address);
}

void StandIn::remove_device(const std::string& address) {
    Impl::DeviceRec d;
    {
        std::lock_guard g(impl_->mu);
        auto it = impl_->devices.find(address);
        if (it == impl_->devices.end()) return;
        // Moving the record out makes lookups by the getters fail from here on, while its objects
        // live on in d until each has signalled its removal. An address that is not known is
        // ignored.
        d = std::move(it->second);
        impl_->devices.erase(it);
    }
    for (auto& c : d.chars) impl_->withdraw(c.obj);
    for (auto& s : d.services) impl_->withdraw(s.obj);
    impl_->withdraw(d.obj);
    if (d.notes) d.notes->close();
}

// Applies to each later call of that method, on whichever object it is made. A second call for the
// same method replaces the error.
void StandIn::fail(const std::string& method, const std::string& error_name, const std::string& message) {
    std::lock_guard g(impl_->mu);
    impl_->failing[method] = {error_name, message};
}

void StandIn::hang(const std::string& method) {
    std::lock_guard g(impl_->mu);
    impl_->hanging.insert(method);
}

int StandIn::calls(const std::string& method) const {
    std::lock_guard g(impl_->mu);
    auto it = impl_->calls.find(method);
    return it == impl_->calls.end() ? 0 : it->second;
}

// Empty both for an unknown adapter and for one whose filter named no transport.
std::optional<std::string> StandIn::discovery_transport(const std::string& adapter) const {
    std::lock_guard g(impl_->mu);
    auto it = impl_->adapters.find(adapter);
    return it == impl_->adapters.end() ? std::nullopt : it->second.transport;
}

bool StandIn::discovering(const std::string& adapter) const {
    std::lock_guard g(impl_->mu);
    auto it = impl_->adapters.find(adapter);
    return it != impl_->adapters.end() && it->second.discovering;
}

}  // namespace testing_support
