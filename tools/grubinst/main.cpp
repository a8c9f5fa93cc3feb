// grubinst.exe: the stand-in of the GRLDR boot code installer in the program's "Img" folder.
// "grubinst.exe [-v] [--skip-mbr-test] [--floppy] (hdN)" writes the loader's boot code into the
// first sector of the machine's disk N (the partition table stays), records it in the machine
// state and prints "Install mode" on success. The profile's "grubinst" failure makes it fail.
#include "win/machine/boot_sector.h"
#include "win/machine/disk_layout.h"
#include "win/machine/machine.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using win::machine::Sector;

constexpr size_t kCodeArea = 440; // the disk signature and the table follow

int Fail(const std::string& text) {
    std::fprintf(stdout, "%s\n", text.c_str());
    win::machine::LogEvent("grubinst", {{"result", "failed"}, {"said", text}});
    return 1;
}

// "(hd2)" -> 2; -1 for anything else.
int DiskOf(const std::string& device) {
    if (device.size() < 5 || device.compare(0, 3, "(hd") != 0 || device.back() != ')')
        return -1;
    std::string digits = device.substr(3, device.size() - 4);
    if (digits.empty() || digits.size() > 3 ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return -1;
    return std::stoi(digits);
}

void PutBootCode(Sector& sector) {
    static const char kCode[] = "\xEB\x5E\x90GRLDR boot code (stand-in)";
    std::memset(sector.data(), 0, kCodeArea);
    std::memcpy(sector.data(), kCode, sizeof kCode - 1);
    sector[510] = 0x55;
    sector[511] = 0xAA;
}

} // namespace

int main(int argc, char** argv) {
    if (std::string err = win::machine::Open(); !err.empty()) {
        std::fprintf(stderr, "grubinst: %s\n", err.c_str());
        return 1;
    }
    auto m = win::machine::Current();
    bool floppy = false;
    std::string device;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--floppy")
            floppy = true;
        else if (a == "-v" || a == "--verbose" || a == "--skip-mbr-test")
            continue;
        else if (!a.empty() && a[0] == '-')
            return Fail("grubinst: unknown option " + a);
        else
            device = a;
    }
    const win::machine::ToolFailure& failure = m->profile.grubinst;
    if (failure.fail == "exit")
        return 1;
    if (failure.fail == "error")
        return Fail("grubinst: Can't write to " + device + ": the device is busy");
    int number = DiskOf(device);
    if (number < 0)
        return Fail("grubinst: Invalid device " + (device.empty() ? "(none)" : device));
    if (!m->profile.administrator)
        return Fail("grubinst: Can't open " + device + ": access is denied");
    for (const win::machine::Disk& d : win::machine::CurrentDisks(*m)) {
        if (d.number != number)
            continue;
        std::optional<Sector> sector = win::machine::FirstSector(*m, d);
        if (d.unreadable || !sector)
            return Fail("grubinst: Read from " + device + " fails");
        PutBootCode(*sector);
        const char* mode = floppy ? "floppy" : "mbr";
        if (!win::machine::WriteFirstSector(*m, number, *sector, mode))
            return Fail("grubinst: Write to " + device + " fails");
        std::fprintf(stdout,
                     "Image type: GRLDR\nInstall mode: %s\nThe boot code was written "
                     "to %s.\n",
                     floppy ? "floppy" : "hard disk", device.c_str());
        win::machine::LogEvent("grubinst", {{"result", "ok"}, {"disk", number}, {"mode", mode}});
        return 0;
    }
    return Fail("grubinst: Can't open " + device);
}
