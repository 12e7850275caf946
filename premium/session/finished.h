#pragma once
// Finished gapping sessions, rebuilt from the journal: what the comparison, the gapping of the
// last session and the training views read.
#include <cstdint>
#include <string>
#include <vector>

#include "premium/hub/shots.h"
#include "premium/session/record.h"

namespace premium::session {

// A member shot's identity: the shot hub's key (time text as stored, shot number).
using MemberKey = hub::Key;

struct Finished {
    std::string id;
    std::vector<std::string> codes;    // the bag codes of its start record
    std::vector<MemberKey> members;    // its member records, without repeats, in journal order
    uint32_t number = 0;               // how many start records come before its own
    bool operator==(const Finished&) const = default;
};

// Every session of the journal that ended and has at least one member, newest first. A record
// goes to the newest started session with its id; records of an unknown or ended session are
// ignored.
std::vector<Finished> finished(const std::vector<Record>& records);

}  // namespace premium::session
