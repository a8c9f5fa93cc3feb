#pragma once
// The vendor server's device lists: the index "lista_devices.xml" (which property files serve
// which models) and the device property files (the firmware on offer and what it updates).
// Texts read here come from the server and stay raw: whoever puts them into a page escapes them.
#include <string>
#include <string_view>
#include <vector>

class FirmwareUpdate;

/// The largest device-list file read; the server's lists are a few kilobytes.
inline constexpr long kMaxDeviceListBytes = 4L * 1024 * 1024;

/// Appends to `urls`, in document order, the non-empty "url" texts of every "lista_device" whose
/// "model" attribute is not empty and occurs in `model` (case-sensitive). False when the text has
/// no "lista_devices" root element.
bool ReadDevicesListaText(std::string_view xml, const std::string& model,
                          std::vector<std::string>& urls);

/// Reads a property file's text (`file` names it in the log) for a drive whose model text is
/// `model`. 1 when it applies: the firmware version, mode, file names and dependencies are
/// stored in `update`. Else 0, logged, with the new firmware version left as it was.
int ReadDeviceListaText(std::string_view xml, const std::string& model, const std::string& file,
                        FirmwareUpdate& update);

/// Model and revision texts of the lists compare ignoring the case of ASCII letters.
bool EqualsNoCase(const std::string& a, const std::string& b);

/// The whole of a device-list file; false when it is missing or larger than kMaxDeviceListBytes
/// (logged).
bool ReadDeviceListFile(const std::string& path, std::string& text);
