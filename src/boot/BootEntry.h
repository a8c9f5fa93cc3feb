#pragma once
// A drive's boot configuration entries for a boot-time update; its operations come with the
// boot-time update.
class BootEntry {
  public:
    virtual ~BootEntry() = default;
};
