#include "premium/session/finished.h"

#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace premium::session {

std::vector<Finished> finished(const std::vector<Record>& records) {
    struct Entry {
        Finished f;
        bool ended = false;
        std::unordered_set<MemberKey, hub::KeyHash, hub::KeyEq> seen;
    };
    std::vector<Entry> work;
    // Each id's newest started session, so a record finds its session at once, however long the
    // journal: a later start with the same id takes the id over. The ids are the records' own.
    std::unordered_map<std::string_view, size_t> newest;
    for (const Record& record : records) {
        if (const auto* start = std::get_if<Start>(&record.v)) {
            newest.insert_or_assign(std::string_view(start->session), work.size());
            work.push_back({Finished{start->session, start->codes, {}, static_cast<uint32_t>(work.size())}});
            continue;
        }
        const auto found = newest.find(record.session());
        if (found == newest.end()) continue;
        Entry& entry = work[found->second];
        if (entry.ended) continue;
        if (const auto* member = std::get_if<Member>(&record.v)) {
            MemberKey key{member->time, member->shot_number};
            if (entry.seen.insert(key).second) entry.f.members.push_back(std::move(key));
        } else if (std::holds_alternative<End>(record.v)) {
            entry.ended = true;
        }
    }
    std::vector<Finished> out;
    for (auto it = work.rbegin(); it != work.rend(); ++it)
        if (it->ended && !it->f.members.empty()) out.push_back(std::move(it->f));
    return out;
}

}  // namespace premium::session
