#include "win/machine/disk_layout.h"

#include "win/machine/state_file.h"

#include <algorithm>

namespace win::machine {
namespace {

using nlohmann::json;

constexpr const char* kStateFile = "partitions.json";

// Keeps disks (by number) with lists of first sectors; bad entries are dropped.
void CheckDeleted(json& doc, StateProblems& problems) {
    for (auto disk = doc.begin(); disk != doc.end();) {
        bool number = !disk.key().empty() && disk.key().size() < 6 &&
                      std::all_of(disk.key().begin(), disk.key().end(),
                                  [](char c) { return c >= '0' && c <= '9'; });
        bool sectors = disk->is_array() && std::all_of(disk->begin(), disk->end(), [](auto& s) {
                           return s.is_number_unsigned();
                       });
        if (number && sectors) {
            ++disk;
            continue;
        }
        problems.Bad("disk '" + disk.key() + "'",
                     number ? "expected a list of first sectors" : "expected a disk number");
        disk = doc.erase(disk);
    }
}

} // namespace

std::vector<Disk> CurrentDisks(const Machine& m) {
    json deleted = ReadStateObject(m.StatePath(kStateFile), CheckDeleted).doc;
    std::vector<Disk> disks = m.profile.disks;
    for (Disk& d : disks) {
        auto it = deleted.find(std::to_string(d.number));
        if (it == deleted.end())
            continue;
        std::erase_if(d.partitions, [&](const Partition& p) {
            return std::find(it->begin(), it->end(), p.firstSector) != it->end();
        });
    }
    return disks;
}

bool DeletePartition(const Machine& m, int disk, uint64_t firstSector) {
    auto changed = ChangeStateObject(m.StatePath(kStateFile), CheckDeleted, [&](json& doc) {
        doc[std::to_string(disk)].push_back(firstSector);
        return true;
    });
    return changed == StateChange::Saved;
}

} // namespace win::machine
