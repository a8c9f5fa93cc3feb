// Fuzzes the boot menu texts: the pending drive and command read from any "menu.lst" text, and a
// menu filled from the program's own GRLDR template that reads back what it was filled with.
#include "app/ProgramModule.h"
#include "boot/BootMenu.h"
#include "boot/BootMenuText.h"
#include "core/UpdaterInfo.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

const std::string& MenuLstTemplate() {
    static const std::string menu = [] {
        RegisterProgramResources();
        LoadBootMenuTemplates();
        return g_UpdaterInfo.m_strMenuLstTemplate;
    }();
    return menu;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    auto contains = [&](std::string_view text) { return input.find(text) != std::string::npos; };

    PendingBootMenu pending = ParsePendingBootMenu(input);
    if (!pending.drive.empty() && (!contains(pending.drive) || IsBlank(pending.drive.front()) ||
                                   IsBlank(pending.drive.back()) || !contains("boot")))
        std::abort();
    if (pending.command && (!contains(*pending.command) || !contains("qelvari.command=")))
        std::abort();

    // The input split at its first NUL into a serial and a command: what is accepted is read back
    // as it was written, and nothing but the two values changes.
    size_t cut = input.find('\0');
    std::string_view serial = input.substr(0, std::min(cut, size_t{20}));
    std::string_view command = cut == std::string_view::npos ? "" : input.substr(cut + 1);
    std::optional<std::string> menu = FillBootMenu(MenuLstTemplate(), serial, command, "T");
    bool accepted = IsKernelParameterValue(serial) && IsKernelParameterValue(command);
    if (menu.has_value() != accepted)
        std::abort();
    if (!menu || serial.find('=') != std::string_view::npos ||
        serial.find("boot") != std::string_view::npos ||
        command.find("boot") != std::string_view::npos)
        return 0;
    PendingBootMenu back = ParsePendingBootMenu(*menu);
    if (back.drive != serial || back.command != std::string(command))
        std::abort();
    return 0;
}
