/*
 * Turns the menu templates kept in g_UpdaterInfo into a boot loader menu file and reads a pending
 * update back from one. LoadBootMenuTemplates must run first. WriteBootMenu picks the menu.lst or
 * GRUB template by file name and hands it to FillBootMenu with the selected drive's serial, the
 * command and the title. It writes the file only when FillBootMenu accepts every value.
 * ReadPendingBootMenu parses the menu.lst on the Windows root with ParsePendingBootMenu.
 */
#include "boot/BootMenu.h"

#include "boot/BootMenuText.h"
#include "core/UpdaterInfo.h"
#include "engine/Inventory.h"
#include "util/DebugTrace.h"
#include "util/Files.h"
#include "win/modules.h"

#include <cstdio>

namespace {

constexpr const char* kModule = "BootMenu";
constexpr const char* kTemplateType = "TEXT";
constexpr const char* kMenuLst = "menu.lst";

// The resource is not zero-terminated: its size says where it ends.
std::string LoadText(win::HMODULE module, const char* name) {
    win::HRSRC resource = win::FindResourceA(module, name, kTemplateType);
    // Each step needs the one before; a null at any step yields an empty template, which
    // WriteBootMenu later treats as no menu.
    win::HGLOBAL loaded = resource ? win::LoadResource(module, resource) : nullptr;
    const void* data = loaded ? win::LockResource(loaded) : nullptr;
    if (!data) {
        DebugTrace("%s--LoadBootMenuTemplates: no template %s\n", kModule, name);
        return "";
    }
    return std::string(static_cast<const char*>(data), win::SizeofResource(module, resource));
}

// The serial number text of the drive selected now.
std::string SelectedSerial() {
    int selected = g_UpdaterInfo.m_iDeviceSelected.load();
    // A negative or out-of-range selection means no drive is chosen; the serial is then empty,
    // which FillBootMenu accepts.
    if (selected < 0 || selected >= MAX_DEVICES)
        return "";
    // The inventory lock is held while the record's serial is copied, so the copy is taken under
    // the same lock other inventory users take.
    InventoryLock lock = LockInventory();
    return RecordText(g_UpdaterInfo.m_arrDevices[selected].m_rec.serial);
}

} // namespace

void LoadBootMenuTemplates(win::HMODULE module) {
    g_UpdaterInfo.m_strGrubTemplate = LoadText(module, "GRUB.CFG");
    g_UpdaterInfo.m_strMenuLstTemplate = LoadText(module, "MENU.LST");
}

void WriteBootMenu(const std::string& fileName, const std::string& title, const std::string& folder,
                   const std::string& command) {
    // The comparison is exact, so a name such as "MENU.LST" or one with a folder gets the GRUB
    // template.
    const std::string& menuTemplate =
        fileName == kMenuLst ? g_UpdaterInfo.m_strMenuLstTemplate : g_UpdaterInfo.m_strGrubTemplate;
    if (menuTemplate.empty()) {
        DebugTrace("%s--WriteBootMenu: no template for %s\n", kModule, fileName.c_str());
        return;
    }
    std::string serial = SelectedSerial();
    std::optional<std::string> menu = FillBootMenu(menuTemplate, serial, command, title);
    if (!menu) {
        // The serial comes from the drive: one that could add kernel parameters or menu
        // commands never reaches a menu.
        DebugTrace("%s--WriteBootMenu: %s not written: serial \"%s\", command \"%s\" or title "
                   "\"%s\" does not fit a kernel line\n",
                   kModule, fileName.c_str(), serial.c_str(), command.c_str(), title.c_str());
        return;
    }
    char path[win::MAX_PATH * 2];
    std::snprintf(path, sizeof path, "%s\\%s", folder.c_str(), fileName.c_str());
    writeMemoryToFile(path, menu->data(), static_cast<long>(menu->size()), 1);
}

std::string ReadPendingBootMenu() {
    PendingBootMenu pending =
        ParsePendingBootMenu(ReadFileToString(g_UpdaterInfo.m_strSystemRoot + kMenuLst));
    // Without a command in the file, the earlier pending command is kept, not cleared.
    if (pending.command)
        g_UpdaterInfo.m_strPendingBootCommand = *pending.command;
    return pending.drive;
}
