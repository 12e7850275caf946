#pragma once
// The shot hub's start-up: the program entry creates the hub when this instance owns the data
// folder and feeds it from the event bus on the thread "premium-hub", which lives as long as the
// hub has an owner.
#include <optional>
#include <stop_token>

#include "core/channel/channel.h"
#include "core/clock/clock.h"
#include "core/events/events.h"
#include "core/settings/settings.h"
#include "premium/hub/hub.h"

namespace kestrin::app {

// None when another instance owns the data folder; otherwise start_hub with the program's settle
// delay (6 s), switched to the loaded settings' use of the simulator's results.
std::optional<premium::hub::Hub> setup_hub(bool demo, const settings::Settings& loaded);

// Subscribes to the bus first (no later event is lost), creates the hub with the simulator link's
// current state and `delay` (in demo mode loaded with the demo session before it returns), and
// starts "premium-hub" running hub_relay. When the thread cannot start, logs "⚠️  The shot hub
// could not be started: {}" and returns the hub all the same (out of demo mode it then stays
// empty and never loaded). The thread waits on `clock` and may outlive the hub until it next
// wakes: it belongs to the calling thread's group (thread::current()), so `clock` must outlive
// that group's stop.
premium::hub::Hub start_hub(bool demo, clock::Duration delay, const clock::Clock& clock = clock::system());

// The body of "premium-hub": loads the stored history (not in demo mode: see start_hub), then
// settles due shots and applies each event, waiting for the next event at most until the next deadline.
// Ends when the hub is gone, the bus drops the channel or `stop` is requested (the program ends;
// the thread belongs to the starting thread's group).
void hub_relay(channel::Receiver<events::Event> rx, bool demo, premium::hub::Hub::Weak hub,
               const std::stop_token& stop = {});

}  // namespace kestrin::app
