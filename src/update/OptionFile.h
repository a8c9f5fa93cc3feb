#pragma once
// The option file ("QelUpdater.cfg"): per-drive exceptions to the normal in-Windows update.
#include <string>
#include <string_view>

/// FirmwareUpdate::IsOptionSet over the option file's text: 1 when the `tag` section lists this
/// model and revision, else 0.
int IsOptionSetText(std::string_view text, const std::string& tag, const std::string& model,
                    const std::string& revision);
