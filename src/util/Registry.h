#pragma once
// The few registry values the program reads and its one-time start commands.
#include "win/registry.h"

#include <string>

/// A string value; empty when the key or the value is missing.
std::string RegGetStringValueFromKey(win::HKEY root, const std::string& subKey,
                                     const std::string& name);
/// Writes a one-time start command under HKLM RunOnce: 0 written, 110 key not writable, 1 value
/// not set.
int SetRunOnceCommand(const std::string& name, const std::string& commandLine);
/// Deletes a value: 0 deleted, 1 otherwise.
int RegRemoveStringKey(win::HKEY root, const std::string& subKey, const std::string& name);
