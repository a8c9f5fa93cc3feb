#pragma once
// The online check's part of the firmware update page: the button that asks the vendor server,
// the wait while it answers, and its verdict.
#include "culture/CultureText.h"
#include "ui/SelectedDrive.h"

#include <string>

/// Pages of the firmware update page that show the online check's verdict.
bool IsCheckVerdictPage(int page);

/// The check's part of page `page` for `drive` (it fills "<TAG_FIRMWARE_UPDATE_STRING/>"): on the
/// home page a hint and the check button; while the check runs (page 8) a wait line and a cancel
/// button; on a verdict page the verdict, with the offered version escaped as it comes from the
/// server, and the check button again. Empty on any other page.
std::string OnlineCheckStatus(int page, const SelectedDrive& drive, const CultureText& t);
