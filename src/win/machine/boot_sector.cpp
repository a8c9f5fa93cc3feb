/*
 * Supplies the first sector of each disk. A sector saved in the state file under the disk's number
 * comes first, then the file named by the disk's boot_sector field, then one built from the disk's
 * layout. Written sectors are stored as hex text together with a mode string, under the state
 * lock. CheckRecords drops malformed records, so readers can use the fields without checking.
 */
#include "win/machine/boot_sector.h"

#include "win/machine/state_file.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace win::machine {
namespace {

using nlohmann::json;

constexpr const char* kStateFile = "bootrecords.json";
// Offset at which the partition table starts; each entry is 16 bytes.
constexpr size_t kTable = 0x1BE;

bool IsHexSector(const json& v) {
    if (!v.is_string() || v.get_ref<const std::string&>().size() != 2 * kSectorSize)
        return false;
    const std::string& s = v.get_ref<const std::string&>();
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

void CheckRecords(json& doc, StateProblems& problems) {
    for (auto disk = doc.begin(); disk != doc.end();) {
        const json& v = disk.value();
        bool ok = v.is_object() && IsHexSector(v.value("sector", json())) &&
                  v.value("mode", json()).is_string();
        if (ok) {
            ++disk;
            continue;
        }
        problems.Bad("disk '" + disk.key() + "'",
                     "expected {\"sector\": 1024 hex digits, \"mode\": text}");
        disk = doc.erase(disk);
    }
}

// Stores the value little-endian, clamped to 32 bits, so 0x100000000 is written as FF FF FF FF.
void PutLe32(uint8_t* at, uint64_t value) {
    uint32_t v = value > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(v >> (8 * i));
}

void PutEntry(Sector& s, size_t index, uint8_t type, uint64_t first, uint64_t count) {
    // Only the type byte (4), the first sector (8) and the count (12) are written; the entry's
    // other bytes stay zero.
    uint8_t* e = s.data() + kTable + 16 * index;
    e[4] = type;
    PutLe32(e + 8, first);
    PutLe32(e + 12, count);
}

// A record as a partitioning tool leaves it: no boot code, the table, the signature.
Sector MadeUpSector(const Disk& d) {
    // A raw disk gets an all-zero sector with no signature. A GPT disk gets one entry spanning
    // sector 1 to the end, with a count of 0 on a disk of one sector or none. Any other style gets
    // its first four partitions.
    Sector s{};
    if (d.style == "raw")
        return s;
    if (d.style == "gpt") {
        PutEntry(s, 0, 0xEE, 1, d.sectors > 1 ? d.sectors - 1 : 0);
    } else {
        for (size_t i = 0; i < d.partitions.size() && i < 4; ++i)
            PutEntry(s, i, MbrTypeOf(d.partitions[i]), d.partitions[i].firstSector,
                     d.partitions[i].sectors);
    }
    s[510] = 0x55;
    s[511] = 0xAA;
    return s;
}

// Relies on CheckRecords having confirmed the length and the hex digits, so every two-digit pair
// parses.
std::optional<Sector> FromHex(const std::string& hex) {
    Sector s{};
    for (size_t i = 0; i < kSectorSize; ++i)
        s[i] = static_cast<uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
    return s;
}

} // namespace

uint8_t MbrTypeOf(const Partition& p) {
    // An explicit type wins. Otherwise the kind is checked before the filesystem, so an "efi"
    // partition with FAT32 gets the efi type.
    if (p.mbrType >= 0)
        return static_cast<uint8_t>(p.mbrType);
    if (p.kind == "efi")
        return 0xEF;
    if (p.kind == "cache")
        return 0x73;
    if (p.kind == "recovery")
        return 0x27;
    if (p.filesystem == "FAT32")
        return 0x0C;
    if (p.filesystem == "FAT" || p.filesystem == "FAT16")
        return 0x06;
    return 0x07;
}

// Gives nullopt only when the named file cannot supply a full sector, and that problem is reported
// against machine.json.
std::optional<Sector> FirstSector(const Machine& m, const Disk& d) {
    json records = ReadStateObject(m.StatePath(kStateFile), CheckRecords).doc;
    if (auto it = records.find(std::to_string(d.number)); it != records.end())
        return FromHex((*it)["sector"].get<std::string>());
    if (d.bootSector.empty())
        return MadeUpSector(d);
    std::string path = m.folder + "/" + d.bootSector;
    std::ifstream in(path, std::ios::binary);
    Sector s{};
    if (!in.read(reinterpret_cast<char*>(s.data()), kSectorSize)) {
        ReportStateProblem(m.folder + "/machine.json", "disk " + std::to_string(d.number) +
                                                           " field 'boot_sector': '" + path +
                                                           "' does not hold 512 bytes");
        return std::nullopt;
    }
    return s;
}

bool WriteFirstSector(const Machine& m, int disk, const Sector& sector, const std::string& mode) {
    std::string hex;
    hex.reserve(2 * kSectorSize);
    for (uint8_t b : sector) {
        char pair[3];
        // Two lowercase digits per byte yield the 1024-digit form that CheckRecords accepts.
        std::snprintf(pair, sizeof pair, "%02x", b);
        hex += pair;
    }
    auto changed = ChangeStateObject(m.StatePath(kStateFile), CheckRecords, [&](json& doc) {
        doc[std::to_string(disk)] = {{"sector", hex}, {"mode", mode}};
        return true;
    });
    // True only when the record was actually saved.
    return changed == StateChange::Saved;
}

std::string FirstSectorMode(const Machine& m, int disk) {
    json records = ReadStateObject(m.StatePath(kStateFile), CheckRecords).doc;
    auto it = records.find(std::to_string(disk));
    // A disk with no saved record has the mode "".
    return it == records.end() ? "" : (*it)["mode"].get<std::string>();
}

} // namespace win::machine
