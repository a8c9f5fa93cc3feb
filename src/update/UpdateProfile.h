#pragma once
// The update profile ("qelupdater.PRO"): which drives this release updates, and to what.
#include <string>
#include <string_view>

/// Matches a drive's model and firmware revision against the profile rows. Returns 1 on a match
/// and delivers the row's new revision (field 3) and image file name (field 4); else 0 and
/// empty texts.
int ReadConfigFile(const std::string& model, const std::string& revision, std::string& newRevision,
                   std::string& imageName);

/// ReadConfigFile over the profile's text.
int ReadConfigText(std::string_view text, const std::string& model, const std::string& revision,
                   std::string& newRevision, std::string& imageName);

/// One HTML table row per profile row of the maker's models; the profile's texts go in as text.
std::string GetTargetDrives();

/// GetTargetDrives over the profile's text.
std::string GetTargetDrivesText(std::string_view text);
