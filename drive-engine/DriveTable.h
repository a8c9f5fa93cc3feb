#pragma once
// The drives the engine found at its last scan, their records and the selected drive.
#include "engine/DriveRecord.h"
#include "win/machine/profile.h"

#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace engine {

/// The record the program reads for `drive`, which runs `revision`.
DriveRecord MakeRecord(const win::machine::Drive& drive, const std::string& revision);

class DriveTable {
  public:
    /// Reads the machine anew (drives may have been plugged or updated since) and returns the
    /// number of drives; 0 when the machine cannot be opened.
    int Scan();
    /// Record of drive `index` as of the last scan; null for an index the scan did not report.
    /// A record stays at its address for the life of the engine; a rescan rewrites it.
    const DriveRecord* Get(int index);
    /// Re-reads drive `index` (its firmware may have changed) and returns its record.
    const DriveRecord* Refresh(int index);
    /// Makes drive `index` the target of the next download; false for an unknown index.
    bool Select(int index);
    void Unselect();
    /// The selected drive as the last scan found it.
    std::optional<win::machine::Drive> Selected();

  private:
    /// `index` names a drive of the last scan; called with the mutex held.
    bool Holds(int index) const;

    std::mutex m_mutex;
    std::vector<win::machine::Drive> m_drives;
    std::deque<DriveRecord> m_records; // only grows, so handed-out addresses stay valid
    int m_selected = -1;
};

/// The engine's one table.
DriveTable& Drives();

} // namespace engine
