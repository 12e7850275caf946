/*
 * Simulates a Bluetooth stack in memory, so that client code can be driven through success,
 * failure and hanging calls. Most peripheral calls copy their Behaviour under the lock, act on it
 * with the lock released, and then take the lock again to record the effect or fetch the answer. A
 * hanging call waits at the peripheral's gate until it is released, and then fails. The adapter
 * keeps peripherals hidden until a scan starts, and the central releases the gates of all
 * adapters' peripherals when destroyed. Notifications and adapter events go to each stream handed
 * out that is not closed.
 */
#include <algorithm>

#include "corvane/ble/ble.h"
#include "corvane/ble/sim/sim.h"

namespace corvane::ble::sim {

// ---------------------------------------------------------------------------------------------
// Gate

void Gate::wait() {
    std::unique_lock g(mu_);
    // The predicate covers both an open() that came before this wait and a wakeup without cause.
    // Waiting does not reset the flag, so once the gate is open later waits return at once.
    cv_.wait(g, [&] { return open_; });
}

void Gate::open() {
    {
        std::lock_guard g(mu_);
        open_ = true;
    }
    // Several calls may hang at the same gate, so all are woken. The lock is already released
    // here, so they need not queue behind this thread for it.
    cv_.notify_all();
}

// ---------------------------------------------------------------------------------------------
// Peripheral

namespace {
// A copy taken under the lock, so that a test may change a behaviour while the client acts on it.
template <class T>
T locked_copy(std::mutex& mu, const T& value) {
    std::lock_guard g(mu);
    // The return value is built before the guard is destroyed, so the copy itself is still covered
    // by the lock.
    return value;
}

// Linear search that returns a pointer into the vector, or null if the key is absent. The pointer
// is good only until the list next changes, so callers use it while they hold the lock.
template <class T>
T* find_in(std::vector<std::pair<Uuid, T>>& list, const Uuid& u) {
    auto it = std::find_if(list.begin(), list.end(), [&](auto& e) { return e.first == u; });
    return it == list.end() ? nullptr : &it->second;
}
}  // namespace

SimPeripheral::SimPeripheral(Uuid id, std::optional<AdvertisedProperties> advertised,
                             std::vector<Characteristic> characteristics)
    : id_(id), characteristics_(std::move(characteristics)), advertised_(std::move(advertised)) {}

// An empty optional makes properties() succeed without any advertisement, which is a different
// case from a failing behaviour.
void SimPeripheral::set_advertised(std::optional<AdvertisedProperties> advertised) {
    std::lock_guard g(mu_);
    advertised_ = std::move(advertised);
}
void SimPeripheral::set_properties_behaviour(Behaviour b) {
    std::lock_guard g(mu_);
    properties_ = std::move(b);
}
void SimPeripheral::set_connect_behaviour(Behaviour b) {
    std::lock_guard g(mu_);
    connect_ = std::move(b);
}
void SimPeripheral::set_disconnect_behaviour(Behaviour b) {
    std::lock_guard g(mu_);
    disconnect_ = std::move(b);
}
void SimPeripheral::set_discover_behaviour(Behaviour b) {
    std::lock_guard g(mu_);
    discover_ = std::move(b);
}
void SimPeripheral::set_subscribe_behaviour(Behaviour b) {
    std::lock_guard g(mu_);
    subscribe_ = std::move(b);
}
void SimPeripheral::set_write_behaviour(Behaviour b) {
    std::lock_guard g(mu_);
    write_ = std::move(b);
}
void SimPeripheral::set_notifications_behaviour(Behaviour b) {
    std::lock_guard g(mu_);
    notifications_ = std::move(b);
}
// The answer given here is combined with the real state: is_connected() says true only if this
// flag is set and connect() has succeeded without a later successful disconnect(). Passing false
// therefore imitates a link that dropped by itself.
void SimPeripheral::set_connected_behaviour(Behaviour b, bool connected) {
    std::lock_guard g(mu_);
    connected_query_ = std::move(b);
    connected_answer_ = connected;
}
// Replaces the entry for this characteristic or adds one, so each has at most one entry. A
// characteristic without an entry is read with a default-constructed Behaviour.
void SimPeripheral::set_read_behaviour(const Uuid& c, Behaviour b) {
    std::lock_guard g(mu_);
    if (auto* e = find_in(read_behaviour_, c)) *e = std::move(b);
    else read_behaviour_.emplace_back(c, std::move(b));
}
void SimPeripheral::set_value(const Uuid& c, Bytes value) {
    std::lock_guard g(mu_);
    if (auto* e = find_in(values_, c)) *e = std::move(value);
    else values_.emplace_back(c, std::move(value));
}
void SimPeripheral::on_write(std::function<void(const ReceivedWrite&)> handler) {
    std::lock_guard g(mu_);
    on_write_ = std::move(handler);
}

// Delivers to every stream that is not closed, whether or not the characteristic was subscribed
// to. Closed streams are dropped here, which keeps the list from growing over many reconnects.
void SimPeripheral::notify(const Uuid& c, Bytes value) {
    std::vector<std::shared_ptr<Stream<Notification>>> streams;
    {
        std::lock_guard g(mu_);
        std::erase_if(streams_, [](auto& s) { return s->closed(); });
        streams = streams_;
    }
    // Works on the copied list with mu_ released, so whatever a push locks or wakes is never
    // nested inside this lock.
    for (auto& s : streams) s->push(Notification{c, value});
}

void SimPeripheral::end_notifications() {
    // The range-for keeps the temporary copy alive for the whole loop, and the streams are ended
    // without holding mu_.
    for (auto& s : locked_copy(mu_, streams_)) s->end();
}

void SimPeripheral::release() { gate_.open(); }

std::vector<ReceivedWrite> SimPeripheral::writes() const {
    std::lock_guard g(mu_);
    return writes_;
}
std::vector<Uuid> SimPeripheral::subscriptions() const {
    std::lock_guard g(mu_);
    return subscriptions_;
}
// Counts attempts, including those that failed or hung; a characteristic that was never read gives
// 0.
int SimPeripheral::reads(const Uuid& c) const {
    std::lock_guard g(mu_);
    for (auto& [u, n] : reads_)
        if (u == c) return n;
    return 0;
}
int SimPeripheral::open_streams() const {
    std::lock_guard g(mu_);
    return static_cast<int>(std::count_if(streams_.begin(), streams_.end(), [](auto& s) { return !s->closed(); }));
}

// Turns a behaviour into an outcome: nullopt means the caller should go on and do its work, an
// error means it must return that error. Call it without holding mu_, because Hang blocks here and
// would otherwise lock out the setters and queries a test uses meanwhile.
std::optional<LibraryError> SimPeripheral::act(const Behaviour& b) {
    switch (b.kind) {
        case Behaviour::Kind::Answer: return std::nullopt;
        case Behaviour::Kind::Fail: return LibraryError{b.error};
        // Release does not let the operation succeed: the hung call wakes up and reports an error,
        // so its effect is never recorded.
        case Behaviour::Kind::Hang: gate_.wait(); return LibraryError{"operation abandoned"};
    }
    return std::nullopt;
}

Result<std::optional<AdvertisedProperties>> SimPeripheral::properties() {
    const Behaviour b = locked_copy(mu_, properties_);
    if (auto e = act(b)) return std::unexpected(*e);
    std::lock_guard g(mu_);
    return advertised_;
}

Result<void> SimPeripheral::connect() {
    const Behaviour b = locked_copy(mu_, connect_);
    // Counted before acting, so a test can see an attempt that is still hanging, and failed
    // attempts count too.
    ++connects_;
    if (auto e = act(b)) return std::unexpected(*e);
    std::lock_guard g(mu_);
    connected_ = true;
    return {};
}

Result<void> SimPeripheral::disconnect() {
    const Behaviour b = locked_copy(mu_, disconnect_);
    ++disconnects_;
    // A failed disconnect leaves connected_ as it was.
    if (auto e = act(b)) return std::unexpected(*e);
    std::lock_guard g(mu_);
    connected_ = false;
    return {};
}

Result<bool> SimPeripheral::is_connected() {
    Behaviour b;
    bool answer;
    {
        std::lock_guard g(mu_);
        b = connected_query_;
        // Taken together with the behaviour in one locked step, so the answer reflects the moment
        // of the call, not the moment act() returns.
        answer = connected_answer_ && connected_;
    }
    ++connected_queries_;
    if (auto e = act(b)) return std::unexpected(*e);
    return answer;
}

Result<void> SimPeripheral::discover_services() {
    const Behaviour b = locked_copy(mu_, discover_);
    if (auto e = act(b)) return std::unexpected(*e);
    std::lock_guard g(mu_);
    discovered_ = true;
    return {};
}

std::vector<Characteristic> SimPeripheral::characteristics() {
    std::lock_guard g(mu_);
    // Before a successful discover_services() the list is empty, so a client that skips discovery
    // finds no characteristics.
    return discovered_ ? characteristics_ : std::vector<Characteristic>{};
}

Result<void> SimPeripheral::subscribe(const Characteristic& c) {
    const Behaviour b = locked_copy(mu_, subscribe_);
    if (auto e = act(b)) return std::unexpected(*e);
    std::lock_guard g(mu_);
    // Only successful subscriptions are recorded, in call order and with repeats kept.
    subscriptions_.push_back(c.uuid);
    return {};
}

Result<Bytes> SimPeripheral::read(const Characteristic& c) {
    Behaviour b;
    {
        std::lock_guard g(mu_);
        if (auto* e = find_in(read_behaviour_, c.uuid)) b = *e;
        // The read is counted before the behaviour is carried out, under the same lock that
        // fetched the behaviour.
        if (auto* n = find_in(reads_, c.uuid)) ++*n;
        else reads_.emplace_back(c.uuid, 1);
    }
    if (auto e = act(b)) return std::unexpected(*e);
    std::lock_guard g(mu_);
    if (auto* v = find_in(values_, c.uuid)) return *v;
    // A characteristic with no value set reads as an empty byte string, not as an error.
    return Bytes{};
}

Result<void> SimPeripheral::write(const Characteristic& c, const Bytes& value, WriteType type) {
    const Behaviour b = locked_copy(mu_, write_);
    std::function<void(const ReceivedWrite&)> handler;
    if (auto e = act(b)) return std::unexpected(*e);
    ReceivedWrite w{c.uuid, value, type};
    {
        std::lock_guard g(mu_);
        // Recorded before the handler runs, so a handler that calls writes() already finds this
        // write there.
        writes_.push_back(w);
        handler = on_write_;
    }
    // Called with mu_ released, so the handler may call back into this peripheral, for instance
    // notify() to answer a write, without deadlock.
    if (handler) handler(w);
    return {};
}

Result<std::shared_ptr<Stream<Notification>>> SimPeripheral::notifications() {
    const Behaviour b = locked_copy(mu_, notifications_);
    std::shared_ptr<Stream<Notification>> s;
    if (auto e = act(b)) {
        ++notification_requests_;
        return std::unexpected(*e);
    }
    s = std::make_shared<Stream<Notification>>();
    {
        std::lock_guard g(mu_);
        streams_.push_back(s);
    }
    // Counted only once the stream is in the list: a test that waits for this count can call
    // notify() straight away and the new stream will receive it. The failing path above counts its
    // request as well.
    ++notification_requests_;
    return s;
}

// ---------------------------------------------------------------------------------------------
// Adapter

void SimAdapter::add(std::shared_ptr<SimPeripheral> p, bool seen_before_scan) {
    std::lock_guard g(mu_);
    (seen_before_scan ? seen_ : hidden_).push_back(std::move(p));
}

// Same pattern as the peripheral's notify(): prune closed streams and copy the list under the
// lock, then push without it.
void SimAdapter::emit(AdapterEvent event) {
    std::vector<std::shared_ptr<Stream<AdapterEvent>>> streams;
    {
        std::lock_guard g(mu_);
        std::erase_if(streams_, [](auto& s) { return s->closed(); });
        streams = streams_;
    }
    for (auto& s : streams) s->push(event);
}

void SimAdapter::end_events() {
    std::lock_guard g(mu_);
    for (auto& s : streams_) s->end();
}

void SimAdapter::set_scan_behaviour(Behaviour b) {
    std::lock_guard g(mu_);
    scan_ = std::move(b);
}
void SimAdapter::set_list_behaviour(Behaviour b) {
    std::lock_guard g(mu_);
    list_ = std::move(b);
}
void SimAdapter::set_events_behaviour(Behaviour b) {
    std::lock_guard g(mu_);
    events_ = std::move(b);
}

int SimAdapter::open_streams() const {
    std::lock_guard g(mu_);
    return static_cast<int>(std::count_if(streams_.begin(), streams_.end(), [](auto& s) { return !s->closed(); }));
}

// Sums what is still queued in the streams that are not closed, which lets a test check whether
// the client has drained its events.
size_t SimAdapter::unread_events() const {
    std::lock_guard g(mu_);
    size_t n = 0;
    for (auto& s : streams_)
        if (!s->closed()) n += s->size();
    return n;
}

// Hidden peripherals become visible at once, behind those already seen and in the order they were
// added. A failing scan reveals nothing and is not counted.
Result<void> SimAdapter::start_scan() {
    std::lock_guard g(mu_);
    if (scan_.kind == Behaviour::Kind::Fail) return std::unexpected(LibraryError{scan_.error});
    ++scans_;
    for (auto& p : hidden_) seen_.push_back(p);
    hidden_.clear();
    return {};
}

Result<void> SimAdapter::stop_scan() { return {}; }

Result<std::vector<std::shared_ptr<Peripheral>>> SimAdapter::peripherals() {
    std::lock_guard g(mu_);
    if (list_.kind == Behaviour::Kind::Fail) return std::unexpected(LibraryError{list_.error});
    // The range constructor converts each pointer to the interface type; the peripherals
    // themselves stay shared with the test.
    return std::vector<std::shared_ptr<Peripheral>>(seen_.begin(), seen_.end());
}

Result<std::shared_ptr<Stream<AdapterEvent>>> SimAdapter::events() {
    std::lock_guard g(mu_);
    if (events_.kind == Behaviour::Kind::Fail) return std::unexpected(LibraryError{events_.error});
    auto s = std::make_shared<Stream<AdapterEvent>>();
    streams_.push_back(s);
    return s;
}

// ---------------------------------------------------------------------------------------------
// Central

void SimAdapter::release_all() {
    std::lock_guard g(mu_);
    // Both lists are covered, since a test may hold and use a peripheral that no scan has revealed
    // yet.
    for (auto& p : seen_) p->release();
    for (auto& p : hidden_) p->release();
}

// Frees calls still hanging at a gate, so that threads blocked in them can finish and be joined.
SimCentral::~SimCentral() {
    for (auto& a : adapters_) a->release_all();
}

std::shared_ptr<SimAdapter> SimCentral::add_adapter() {
    std::lock_guard g(mu_);
    adapters_.push_back(std::make_shared<SimAdapter>());
    return adapters_.back();
}

void SimCentral::set_adapters_behaviour(Behaviour b) {
    std::lock_guard g(mu_);
    adapters_behaviour_ = std::move(b);
}

// Adapters come in the order they were added, so a client that takes the first one gets the first
// one added.
Result<std::vector<std::shared_ptr<Adapter>>> SimCentral::adapters() {
    std::lock_guard g(mu_);
    if (adapters_behaviour_.kind == Behaviour::Kind::Fail) return std::unexpected(LibraryError{adapters_behaviour_.error});
    return std::vector<std::shared_ptr<Adapter>>(adapters_.begin(), adapters_.end());
}

// ---------------------------------------------------------------------------------------------
// R10 look-alike

std::vector<Characteristic> r10_characteristics(bool with_battery) {
    const Uuid gfdi_service = *Uuid::parse("6a4e2800-667b-11e3-949a-0800200c9a66");
    // The notify characteristic also accepts writes, because the client uses the same one for
    // registration.
    std::vector<Characteristic> list{
        {gfdi_notify_uuid(), gfdi_service, static_cast<uint8_t>(kNotify | kWrite)},
        {gfdi_write_uuid(), gfdi_service, static_cast<uint8_t>(kWriteWithoutResponse)},
    };
    if (with_battery)
        list.push_back({battery_level_uuid(), Uuid::from_short(0x180F), static_cast<uint8_t>(kRead | kNotify)});
    return list;
}

// The local name equals R10_NAME, which is what the scan matches on. The client looks only at the
// manufacturer key, so the two payload bytes are arbitrary.
std::shared_ptr<SimPeripheral> make_r10(const Uuid& id) {
    AdvertisedProperties adv;
    adv.local_name = std::string(R10_NAME);
    adv.manufacturer_data[GARMIN_COMPANY_ID] = Bytes{0x01, 0x02};
    return std::make_shared<SimPeripheral>(id, std::move(adv), r10_characteristics());
}

}  // namespace corvane::ble::sim
