// One run of the program's boot-time operations on the machine named by QZU_MACHINE, as the
// program would make them, for the tests that kill a run in the middle of a preparation.
//
//   qzu-boot-time-driver GPT PROGRAM-FOLDER prepare COMMAND FIRMWARE
//       prepares a boot-time update of drive 0; exit code 0 when prepared, 1 when not
//   qzu-boot-time-driver GPT PROGRAM-FOLDER cancel
//       cancels as a new run does: with a drive's fresh boot entry
//   qzu-boot-time-driver GPT PROGRAM-FOLDER prepare-cancel COMMAND FIRMWARE
//       prepares, then cancels with the entry the preparation made
// GPT is 1 when the scan found the system disk GPT; PROGRAM-FOLDER a Windows path ending in "\".
#include "app/ProgramModule.h"
#include "boot/BootRun.h"
#include "core/UpdaterInfo.h"
#include "update/FirmwareUpdate.h"
#include "win/machine/machine.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (std::string err = win::machine::Open(); !err.empty()) {
        std::fprintf(stderr, "qzu-boot-time-driver: %s\n", err.c_str());
        return 2;
    }
    const std::string action = argc > 3 ? argv[3] : "";
    const bool prepares = action == "prepare" || action == "prepare-cancel";
    if (!(prepares ? argc == 6 : argc == 4 && action == "cancel")) {
        std::fprintf(stderr, "usage: qzu-boot-time-driver GPT PROGRAM-FOLDER prepare|cancel|"
                             "prepare-cancel [COMMAND FIRMWARE]\n");
        return 2;
    }
    RegisterProgramResources();
    qzutest::PrepareBootRun(std::string(argv[1]) == "1", argv[2]);
    FirmwareUpdate& update = g_UpdaterInfo.m_arrDevices[0].m_firmware_update;
    int prepared = 1;
    if (prepares)
        prepared = update.ProceedUpdateBzImage(argv[5], argv[4]);
    if (action != "prepare")
        update.bootEntry.DeleteBootEntry(update.bootEntry);
    return prepared ? 0 : 1;
}
