/*
 * Places and removes the files of the boot-time update. ExtractAllUpdateFiles writes either to the
 * EFI system partition, mounted through MountEFIPart and released by its unmount lambda on each
 * exit after a successful mount, or to a plain target root. It copies from the Img folder with
 * CopyUpdateFile and writes the menus with WriteBootMenu. RemoveFirmwareUpdateFiles deletes the
 * same names again. Both placement and removal read the first line of EFI\Ubuntu\grub.cfg through
 * ReadGrubMenu before they touch files on the partition.
 */
#include "boot/UpdateFiles.h"

#include "boot/BootMenu.h"
#include "boot/EfiPartition.h"
#include "core/UpdaterInfo.h"
#include "util/DebugTrace.h"
#include "util/Files.h"
#include "win/files.h"

#include <cstdio>
#include <initializer_list>

namespace {

// The title contains kOwnMenuMark's text.
constexpr const char* kMenuTitle = "Qelvari ZOD Urizavu";
constexpr const char* kOwnMenuMark = "Qelvari";
// Only this command also places a firmware file.
constexpr const char* kFirmwareCommand = "ffu";

// A doubled backslash after a root that ends in one is taken by the file system as one.
std::string Join(const std::string& folder, const std::string& name) {
    return folder + "\\" + name;
}

std::string DriveRoot(char letter) {
    return std::string(1, letter) + ":\\";
}

// A null callback is allowed and simply hears nothing.
void Report(ProgressCallback progress, void* context, int percent) {
    if (progress)
        progress(context, percent);
}

void DeleteIfExists(const std::string& path) {
    if (isFileExist(path))
        win::DeleteFileA(path);
}

// Whether `path` exists, and whether its first line carries the program's mark.
struct MenuFound {
    bool exists = false;
    bool ours = false;
};

// Only the first line is read, at most 8191 characters; a file that is empty or cannot be read
// counts as existing but not the program's.
MenuFound ReadGrubMenu(const std::string& path) {
    win::FILE* file = win::fopen(path, "rt");
    if (!file)
        return {};
    char line[8192] = "";
    if (!win::fgets(line, sizeof line, file))
        line[0] = 0;
    win::fclose(file);
    return {true, std::string(line).find(kOwnMenuMark) != std::string::npos};
}

bool Is64BitProcessor() {
    return g_UpdaterInfo.m_sysInfo.m_bIs64BitProcessor != 0;
}

} // namespace

int CopyUpdateFile(const std::string& destination, const std::string& sourceName,
                   int keepExisting) {
    // The source is "<install path>\Img\<name>"; it is checked first, so a missing source fails
    // even when keepExisting would keep the destination.
    char source[win::MAX_PATH * 2];
    std::snprintf(source, sizeof source, "%s\\%s\\%s", g_UpdaterInfo.m_strInstallPath.c_str(),
                  "Img", sourceName.c_str());
    if (!isFileExist(source))
        return 0;
    if (keepExisting && isFileExist(destination))
        return 1;
    // The last argument 0 lets CopyFileA overwrite an existing destination.
    return win::CopyFileA(source, destination, 0);
}

int ExtractAllUpdateFiles(int noEfi, const std::string& targetRoot, const std::string& command,
                          const std::string& firmwarePath, ProgressCallback progress,
                          void* context) {
    // The partition is used only on a GPT system disk and when the caller did not ask for noEfi.
    const int useEFIPart = g_UpdaterInfo.m_haveGPTPartition.load() != 0 && noEfi == 0;
    DebugTrace("ExtractAllUpdateFiles(%d, %s, %s, %s)\r\n", noEfi, targetRoot.c_str(),
               command.c_str(), firmwarePath.c_str());
    DebugTrace("useEFIPart = %d\r\n", useEFIPart);
    char letter = 0;
    std::string root = targetRoot;
    if (useEFIPart) {
        letter = MountEFIPart();
        if (letter == 0) {
            DebugTrace("Can't mount EFI system partition\r\n");
            return 0;
        }
        root = DriveRoot(letter);
    }
    auto unmount = [&] {
        if (useEFIPart)
            UnmountEFIPart(letter);
    };

    const std::string efi = Join(root, "EFI");
    const std::string boot = Join(efi, "Boot");
    const std::string ubuntu = Join(efi, "Ubuntu");
    if (useEFIPart) {
        const std::string grubCfg = Join(ubuntu, "grub.cfg");
        MenuFound menu = ReadGrubMenu(grubCfg);
        // A grub.cfg without the mark belongs to another Linux, so nothing is placed and progress
        // falls to 0; the program's own earlier file is deleted instead.
        if (menu.exists && !menu.ours) {
            DebugTrace("There is already a Linux installation on this machine. Aborting...\r\n");
            Report(progress, context, 0);
            unmount();
            return 0;
        }
        if (menu.exists)
            win::DeleteFileA(grubCfg);
    }

    // Existing folders make CreateDirectoryA fail, which is ignored.
    win::CreateDirectoryA(efi, nullptr);
    win::CreateDirectoryA(boot, nullptr);
    Report(progress, context, 20);

    // A failed copy leaves what was copied before it for the caller.
    auto copy = [&](const std::string& destination, const char* sourceName) {
        if (CopyUpdateFile(destination, sourceName, 0))
            return true;
        DebugTrace("copy fail : %s\r\n", destination.c_str());
        unmount();
        return false;
    };
    // A 64-bit processor gets vmlinuz and zodurizavu.gz plus the grub and shim loaders and
    // grub.cfg; otherwise bzImage and rootfs.cpio are copied under the same destination names, and
    // no EFI loaders or grub.cfg are written.
    const bool is64 = Is64BitProcessor();
    if (!copy(Join(boot, "vmlinuz"), is64 ? "vmlinuz" : "bzImage"))
        return 0;
    Report(progress, context, 30);
    if (!copy(Join(boot, "zodurizavu.gz"), is64 ? "zodurizavu.gz" : "rootfs.cpio"))
        return 0;
    Report(progress, context, 40);
    if (is64) {
        if (!copy(Join(boot, "grubx64.efi"), "grubx64.efi"))
            return 0;
        Report(progress, context, 50);
        // On the partition shim keeps its name beside grubx64.efi, and another grubx64.efi goes to
        // the partition root; on a plain root shim becomes BOOTx64.efi, the UEFI default loader
        // name under EFI\Boot.
        if (!copy(Join(boot, useEFIPart ? "shim.efi" : "BOOTx64.efi"), "shim.efi"))
            return 0;
        Report(progress, context, 60);
        if (useEFIPart && !copy(Join(root, "grubx64.efi"), "grubx64.efi"))
            return 0;
        win::CreateDirectoryA(ubuntu, nullptr);
        WriteBootMenu("grub.cfg", kMenuTitle, ubuntu, command);
    }
    Report(progress, context, 70);

    if (command == kFirmwareCommand) {
        const std::string qelvari = Join(efi, "Qelvari");
        win::CreateDirectoryA(qelvari, nullptr);
        // Copied straight from the caller's path, not from the Img folder.
        if (!win::CopyFileA(firmwarePath, Join(qelvari, "update.flu"), 0)) {
            DebugTrace("copy fail : %s\r\n", firmwarePath.c_str());
            unmount();
            Report(progress, context, 0);
            return 0;
        }
    }

    // The partition is released before "menu.lst" is written, because that menu always goes to
    // targetRoot, never to the partition.
    if (useEFIPart) {
        unmount();
    } else {
        // The partition is not ours here: nothing to unmount on a failure.
        for (const char* loader : {"grldr", "grldr.mbr"}) {
            // The legacy loaders go directly into targetRoot, using the same names as in the Img
            // folder.
            const std::string destination = Join(targetRoot, loader);
            if (!CopyUpdateFile(destination, loader, 0)) {
                DebugTrace("copy fail : %s\r\n", destination.c_str());
                return 0;
            }
        }
    }
    WriteBootMenu("menu.lst", kMenuTitle, targetRoot, command);
    Report(progress, context, 80);
    DebugTrace("ExtractAllUpdateFiles end \r\n");
    return 1;
}

void RemoveFirmwareUpdateFiles(const std::string& root) {
    DebugTrace("RemoveFirmwareUpdateFiles(%s)\n", root.c_str());
    const int gpt = g_UpdaterInfo.m_haveGPTPartition.load();
    DebugTrace("g_UpdaterInfo.m_haveGPTPartition = %d\r\n", gpt);
    if (gpt) {
        char letter = MountEFIPart();
        // Without a mount nothing is deleted, not even "menu.lst" on `root`.
        if (letter == 0)
            return;
        char path[64];
        std::snprintf(path, sizeof path, "%c:\\EFI\\Ubuntu\\grub.cfg", letter);
        // Another Linux's files under the same names are not ours to delete.
        if (ReadGrubMenu(path).ours) {
            for (const char* name : {"vmlinuz", "zodurizavu.gz", "grubx64.efi", "shim.efi"}) {
                std::snprintf(path, sizeof path, "%c:\\EFI\\Boot\\%s", letter, name);
                DeleteIfExists(path);
            }
            std::snprintf(path, sizeof path, "%c:\\%s", letter, "grubx64.efi");
            DeleteIfExists(path);
            std::snprintf(path, sizeof path, "%c:\\EFI\\Ubuntu\\%s", letter, "grub.cfg");
            DeleteIfExists(path);
            std::snprintf(path, sizeof path, "%c:\\EFI\\Qelvari\\%s", letter, "update.flu");
            DeleteIfExists(path);
        }
        DebugTrace("Delete finish\r\n");
        DebugTrace("Unmount drive : %c\n", letter);
        // Released before "menu.lst" is deleted, since that file lies on `root`, not on the
        // partition.
        UnmountEFIPart(letter);
        DeleteIfExists(Join(root, "menu.lst"));
    } else {
        const std::string efi = Join(root, "EFI");
        const std::string boot = Join(efi, "Boot");
        const std::string ubuntu = Join(efi, "Ubuntu");
        const std::string qelvari = Join(efi, "Qelvari");
        // BOOTx64.efi is in this list because the plain-root placement stores shim under that
        // name.
        for (const char* name :
             {"vmlinuz", "zodurizavu.gz", "grubx64.efi", "shim.efi", "BOOTx64.efi"})
            DeleteIfExists(Join(boot, name));
        DeleteIfExists(Join(ubuntu, "grub.cfg"));
        const std::string firmware = Join(qelvari, "update.flu");
        if (isFileExist(firmware)) {
            win::DeleteFileA(firmware);
            DebugTrace("Deleted fluf file\r\n");
        }
        // The 32-bit kernel may also lie directly in the root.
        const std::string kernel = Join(root, "bzImage");
        DebugTrace("strDestName = %s\r\n", kernel.c_str());
        DeleteIfExists(kernel);
        DeleteIfExists(Join(root, "grldr"));
        DeleteIfExists(Join(root, "grldr.mbr"));
        // This file under the system root is deleted only when the system disk is not GPT.
        DeleteIfExists(Join(g_UpdaterInfo.m_strSystemRoot, "device_properties.xml"));
        // A folder that still holds another program's files stays.
        for (const std::string& folder : {boot, ubuntu, qelvari, efi})
            win::RemoveDirectoryA(folder);
        DeleteIfExists(Join(root, "menu.lst"));
    }
    DebugTrace("RemoveFirmwareUpdateFiles() end\n");
}

void RemoveAllUpdateFiles(const std::string& root, const std::string& second) {
    DebugTrace("RemoveAllUpdateFiles(%s, %s)\r\n", root.c_str(), second.c_str());
    // Plain concatenation because `root` already ends in a backslash; "menu.lst" is deleted again
    // inside RemoveFirmwareUpdateFiles, which DeleteIfExists makes harmless.
    DeleteIfExists(root + "bzImage");
    DeleteIfExists(Join(root, "menu.lst"));
    RemoveFirmwareUpdateFiles(root);
}
