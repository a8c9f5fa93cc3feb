/*
 * Builds the grubinst command line for one disk and judges success by the text the tool printed,
 * not by how it ended.
 */
#include "boot/Grldr.h"

#include "boot/UsbTarget.h"
#include "core/UpdaterInfo.h"
#include "util/DebugTrace.h"
#include "util/Launchers.h"

std::string GrldrInstallerPath() {
    return g_UpdaterInfo.m_strInstallPath + "\\Img\\grubinst.exe";
}

int InstallGrldr(int disk, uint8_t kind, const std::string& installerPath) {
    // Quoted, so a program folder with blanks still names the tool.
    std::string commandLine = "\"" + installerPath + "\" -v --skip-mbr-test";
    if (kind != DISK_FORMAT_FAT)
        commandLine += " --floppy";
    // For installer C:\P\Img\grubinst.exe, disk 2 and a kind other than FAT this gives
    // "\"C:\P\Img\grubinst.exe\" -v --skip-mbr-test --floppy (hd2)".
    commandLine += " (hd" + std::to_string(disk) + ")";
    DebugTrace("%s\r\n", commandLine.c_str());
    std::string output = RunAndCapture(commandLine);
    DebugTrace("result:%s\r\n", output.c_str());
    return output.find("Install mode") != std::string::npos ? 1 : 0;
}
