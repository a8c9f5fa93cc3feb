/*
 * Keeps the drives of the current machine's profile and a parallel vector of DriveRecord entries
 * built from them, each with its running firmware revision. Every public member takes m_mutex.
 * Scan rebuilds both vectors and clears the selection, Refresh rebuilds one record, and Get hands
 * out a pointer into the record vector. Select, Unselect and Selected keep one index into the
 * drives. Drives returns the one table that the rest of the program shares.
 */
#include "DriveTable.h"

#include "EngineLog.h"
#include "win/machine/drive_firmware.h"
#include "win/machine/machine.h"

#include <cstring>

namespace engine {
namespace {

template <size_t N> void CopyText(char (&field)[N], const std::string& text) {
    // Text longer than N - 1 characters is cut and the field always ends in a terminator; with N
    // 8, "ABCDEFGHIJ" is stored as "ABCDEFG".
    std::strncpy(field, text.c_str(), N - 1);
    field[N - 1] = '\0';
}

} // namespace

DriveRecord MakeRecord(const win::machine::Drive& drive, const std::string& revision) {
    DriveRecord r;
    // Zeroing the whole record first leaves every field not set below at zero, padding included.
    std::memset(&r, 0, sizeof r);
    r.driveKind = static_cast<uint8_t>(drive.kind);
    r.driveNumber = static_cast<int16_t>(drive.number);
    r.supported = drive.supported ? 1 : 0;
    CopyText(r.model, drive.model);
    CopyText(r.serial, drive.serial);
    CopyText(r.revision, revision);
    r.mode0E = drive.mode0E ? 1 : 0;
    r.supportedFeatures = static_cast<uint16_t>((drive.smart ? FEATURE_SMART : 0) |
                                                (drive.security ? FEATURE_SECURITY : 0));
    // Only security can show as enabled, and only when the profile says a password is set.
    r.enabledFeatures = drive.passwordEnabled ? FEATURE_SECURITY : 0;
    r.sectors = drive.sectors;
    r.updateFlags = drive.inSystemUpdate ? UPDATE_FLAG_IN_SYSTEM : 0;
    return r;
}

int DriveTable::Scan() {
    std::lock_guard lock(m_mutex);
    // An index may name another drive after the rescan: a download needs a new selection.
    m_selected = -1;
    m_drives.clear();
    if (std::string error = win::machine::Open(); !error.empty()) {
        Log("scan: %s", error.c_str());
        // When the machine cannot be opened the table is left empty, so every index is out of
        // range until the next successful scan.
        return 0;
    }
    m_drives = win::machine::Current()->profile.drives;
    auto firmware = win::machine::ReadDriveFirmware();
    // The record vector only grows, so a larger drive count can reallocate it and make any pointer
    // from Get or Refresh invalid. Records past the drive count stay unreachable, because Holds
    // checks against m_drives.
    if (m_records.size() < m_drives.size())
        m_records.resize(m_drives.size());
    for (size_t i = 0; i < m_drives.size(); ++i)
        m_records[i] = MakeRecord(m_drives[i], RunningRevision(m_drives[i], firmware));
    Log("scan: %zu drives", m_drives.size());
    return static_cast<int>(m_drives.size());
}

bool DriveTable::Holds(int index) const {
    // This takes no lock; each caller already holds m_mutex.
    return index >= 0 && static_cast<size_t>(index) < m_drives.size();
}

const DriveRecord* DriveTable::Get(int index) {
    std::lock_guard lock(m_mutex);
    if (!Holds(index))
        return nullptr;
    return &m_records[static_cast<size_t>(index)];
}

const DriveRecord* DriveTable::Refresh(int index) {
    std::lock_guard lock(m_mutex);
    if (!Holds(index))
        return nullptr;
    const auto& drive = m_drives[static_cast<size_t>(index)];
    DriveRecord& record = m_records[static_cast<size_t>(index)];
    record = MakeRecord(drive, RunningRevision(drive, win::machine::ReadDriveFirmware()));
    return &record;
}

bool DriveTable::Select(int index) {
    std::lock_guard lock(m_mutex);
    if (!Holds(index))
        return false;
    m_selected = index;
    return true;
}

void DriveTable::Unselect() {
    std::lock_guard lock(m_mutex);
    m_selected = -1;
}

std::optional<win::machine::Drive> DriveTable::Selected() {
    std::lock_guard lock(m_mutex);
    if (m_selected < 0)
        return std::nullopt;
    // Returns a copy, so the caller can go on using it after the lock is released and across a
    // rescan.
    return m_drives[static_cast<size_t>(m_selected)];
}

DriveTable& Drives() {
    static DriveTable table;
    return table;
}

} // namespace engine
