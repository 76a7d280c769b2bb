#pragma once
// Helpers shared by the clients of this folder.
#include <cstddef>
#include <deque>
#include <string>

#include <nlohmann/json.hpp>

namespace platform::analytics {

// A random (version 4) GUID: 32 lower-case hex digits grouped 8-4-4-4-12.
std::string NewGuid();

// Local time now as "yyyy-MM-dd HH:mm:ss.fff", shifted by the analytics clock offset, with the zone's offset in hours.
struct RecordClock {
    std::string text;
    double zoneHours = 0;
};
RecordClock RecordTimeAndZone();
std::string RecordTime();  // RecordTimeAndZone().text

// Strips trailing '/' and appends path; "" stays "".
std::string JoinUrl(std::string base, const std::string& path);

// The last `limit` records made, for inspection.
inline void KeepInJournal(std::deque<nlohmann::ordered_json>& journal, const nlohmann::ordered_json& record,
                          std::size_t limit = 1000) {
    journal.push_back(record);
    if (journal.size() > limit) journal.pop_front();
}

}  // namespace platform::analytics
