#include "premium/session/finished.h"

#include <algorithm>
#include <unordered_set>

namespace premium::session {

std::vector<Finished> finished(const std::vector<Record>& records) {
    struct Entry {
        Finished f;
        bool ended = false;
        std::unordered_set<MemberKey, hub::KeyHash, hub::KeyEq> seen;
    };
    std::vector<Entry> work;
    for (const Record& record : records) {
        if (const auto* start = std::get_if<Start>(&record.v)) {
            work.push_back({Finished{start->session, start->codes, {}, static_cast<uint32_t>(work.size())}});
            continue;
        }
        auto it = std::find_if(work.rbegin(), work.rend(), [&](const Entry& e) { return e.f.id == record.session(); });
        if (it == work.rend() || it->ended) continue;
        if (const auto* member = std::get_if<Member>(&record.v)) {
            MemberKey key{member->time, member->shot_number};
            if (it->seen.insert(key).second) it->f.members.push_back(std::move(key));
        } else if (std::holds_alternative<End>(record.v)) {
            it->ended = true;
        }
    }
    std::vector<Finished> out;
    for (auto it = work.rbegin(); it != work.rend(); ++it)
        if (it->ended && !it->f.members.empty()) out.push_back(std::move(it->f));
    return out;
}

}  // namespace premium::session
