/*
 * Derives the machine's current disks from the profile plus two state files: disks.json holds
 * offline flags, and partitions.json holds the first sectors of deleted partitions. Both are read
 * with checks that drop bad keys. Changes go through ChangeStateObject, and CurrentDisks applies
 * both files to a copy of the profile's disks.
 */
#include "win/machine/disk_layout.h"

#include "win/machine/state_file.h"

#include <algorithm>

namespace win::machine {
namespace {

using nlohmann::json;

constexpr const char* kStateFile = "partitions.json";
constexpr const char* kDisksFile = "disks.json";

// Keys of one to five decimal digits; lookups use std::to_string(d.number), so only the plain
// form, such as "7", is ever found.
bool IsDiskNumber(const std::string& key) {
    return !key.empty() && key.size() < 6 &&
           std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; });
}

void CheckOffline(json& doc, StateProblems& problems) {
    for (auto disk = doc.begin(); disk != doc.end();) {
        if (IsDiskNumber(disk.key()) && disk->is_boolean()) {
            ++disk;
            continue;
        }
        // The message tells a bad key apart from a good key with a non-boolean value.
        problems.Bad("disk '" + disk.key() + "'", IsDiskNumber(disk.key())
                                                      ? "expected true (offline) or false"
                                                      : "expected a disk number");
        disk = doc.erase(disk);
    }
}

// Keeps disks (by number) with lists of first sectors; bad entries are dropped.
void CheckDeleted(json& doc, StateProblems& problems) {
    for (auto disk = doc.begin(); disk != doc.end();) {
        bool number = IsDiskNumber(disk.key());
        // Only non-negative integers pass, so one negative or fractional sector drops the whole
        // disk's list.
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
    json offline = ReadStateObject(m.StatePath(kDisksFile), CheckOffline).doc;
    std::vector<Disk> disks = m.profile.disks;
    for (Disk& d : disks) {
        // With no entry in disks.json, the profile's offline flag stays.
        d.offline = offline.value(std::to_string(d.number), d.offline);
        auto it = deleted.find(std::to_string(d.number));
        if (it == deleted.end())
            continue;
        // Each partition whose first sector appears in the list is removed; sectors with no
        // matching partition are ignored.
        std::erase_if(d.partitions, [&](const Partition& p) {
            return std::find(it->begin(), it->end(), p.firstSector) != it->end();
        });
    }
    return disks;
}

bool DeletePartition(const Machine& m, int disk, uint64_t firstSector) {
    auto changed = ChangeStateObject(m.StatePath(kStateFile), CheckDeleted, [&](json& doc) {
        // operator[] creates a null value that push_back turns into an array; adding the same
        // sector twice still removes only that one partition.
        doc[std::to_string(disk)].push_back(firstSector);
        return true;
    });
    return changed == StateChange::Saved;
}

bool SetDiskOffline(const Machine& m, int disk, bool offline) {
    auto changed = ChangeStateObject(m.StatePath(kDisksFile), CheckOffline, [&](json& doc) {
        // False is stored rather than erased, so a disk the profile has offline can be brought
        // online.
        doc[std::to_string(disk)] = offline;
        return true;
    });
    return changed == StateChange::Saved;
}

} // namespace win::machine
