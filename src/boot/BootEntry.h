#pragma once
// A drive's boot configuration entry for a boot-time update; its operations come with the
// boot-time update.
#include <string>

class BootEntry {
  public:
    virtual ~BootEntry() = default;

    std::string UUID;             ///< entry created or reused, with its braces; empty when none
    std::string m_strDescription; ///< description the entry was created with
    std::string m_strOutput;      ///< output of the last RunCommand
};
