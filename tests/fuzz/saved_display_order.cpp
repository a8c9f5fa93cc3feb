// Fuzzes the reader of a display order saved from "bcdedit.exe /enum {fwbootmgr}": whatever the
// file holds, the command it gives back is one line that sets the firmware's display order.
#include "boot/BcdeditText.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    SavedDisplayOrder order = ReadSavedDisplayOrder(input);
    constexpr std::string_view kStart = "bcdedit.exe /set {fwbootmgr} displayorder {";
    switch (order.kind) {
    case SavedDisplayOrder::Command:
        if (!order.command.starts_with(kStart) || !order.command.ends_with(" ") ||
            order.command.find_first_of("\r\n") != std::string::npos)
            std::abort();
        break;
    case SavedDisplayOrder::Invalid:
    case SavedDisplayOrder::Nothing:
        if (!order.command.empty())
            std::abort();
        break;
    default:
        std::abort();
    }
    if (order.kind != SavedDisplayOrder::Nothing && input.find("displayorde") == std::string::npos)
        std::abort();
    return 0;
}
