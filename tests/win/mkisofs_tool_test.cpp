// The CD image builder stand-in of the "Img" folder: the image command line with machine paths
// (blanks in them) becomes a real El Torito image that isoinfo reads; without genisoimage it
// says so and fails.
#include "support/TestMachine.h"
#include "util/Launchers.h"
#include "win/paths.h"

#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

namespace {

using qzutest::TestMachine;

// Runs a shell command on the host and returns its standard output. unique_ptr closes the pipe
// with pclose on every path, and a failed popen gives an empty string because the loop tests pipe
// first.
std::string HostOutput(const std::string& command) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    char block[4096];
    for (size_t n; pipe && (n = std::fread(block, 1, sizeof block, pipe.get())) > 0;)
        out.append(block, n);
    return out;
}

// Builds the image command line with the tool, image and staging paths each in double quotes,
// since they may hold blanks; grldr is the boot image and is hidden from the listing.
std::string ImageCommand(const std::string& tool, const std::string& image,
                         const std::string& staging) {
    return "\"" + tool + "\" -iso-level 4 -l -D -d -J -r -joliet-long -volid \"QELVARI\" " +
           "-A GRLDR/MKISOFS -sysid \"Win32\" -b grldr -no-emul-boot -boot-load-seg 0x7C0 " +
           "-boot-load-size 4 -allow-multidot -hide grldr -hide boot.catalog -o  \"" + image +
           "\" \"" + staging + "\"";
}

// Staging and output folders both hold a blank. The image must exist, isoinfo must report the
// volume id, system id, El Torito and Joliet, and list the staged files except grldr.
TEST(MkisofsTool, BuildsABootableImageFromMachinePaths) {
    TestMachine machine;
    const std::string staging = "C:\\Temp\\work folder\\iso";
    qzutest::WriteHostFile(machine.Host(staging + "\\grldr"), std::string(4096, 'G'));
    qzutest::WriteHostFile(machine.Host(staging + "\\menu.lst"), "title Qelvari ZOD Urizavu\n");
    qzutest::WriteHostFile(machine.Host(staging + "\\EFI\\Boot\\vmlinuz"), "kernel");
    const std::string image = "C:\\Users\\my user\\Firmware.iso";
    // An empty file makes the output folder exist before the tool runs.
    qzutest::WriteHostFile(machine.Host("C:\\Users\\my user\\keep"), "");
    std::string output = RunAndCapture(
        ImageCommand(win::FromHostPath(QZU_PROGRAM_DIR "/Img/mkisofs.exe"), image, staging));
    EXPECT_NE(output.find("extents written"), std::string::npos) << output;
    ASSERT_TRUE(qzutest::HostExists(machine.Host(image))) << output;

    // Single quotes keep the host path, blank included, one shell word for isoinfo.
    std::string iso = "'" + machine.Host(image) + "'";
    std::string header = HostOutput("isoinfo -d -i " + iso);
    EXPECT_NE(header.find("Volume id: QELVARI"), std::string::npos) << header;
    EXPECT_NE(header.find("System id: Win32"), std::string::npos) << header;
    EXPECT_NE(header.find("El Torito"), std::string::npos) << header;
    EXPECT_NE(header.find("Joliet"), std::string::npos) << header;
    std::string files = HostOutput("isoinfo -f -R -i " + iso);
    EXPECT_NE(files.find("/menu.lst"), std::string::npos) << files;
    EXPECT_NE(files.find("/EFI/Boot/vmlinuz"), std::string::npos) << files;
    EXPECT_EQ(files.find("/grldr"), std::string::npos) << "hidden: " << files;
}

// With PATH pointing nowhere, genisoimage cannot be found and no image may appear. PATH is
// restored right after the run, and an unset PATH comes back as an empty one.
TEST(MkisofsTool, SaysSoWithoutGenisoimage) {
    TestMachine machine;
    const char* path = std::getenv("PATH");
    std::string old = path ? path : "";
    ::setenv("PATH", "/nonexistent", 1);
    std::string output = RunAndCapture(ImageCommand(
        win::FromHostPath(QZU_PROGRAM_DIR "/Img/mkisofs.exe"), "C:\\x.iso", "C:\\Temp"));
    ::setenv("PATH", old.c_str(), 1);
    EXPECT_NE(output.find("cannot run genisoimage"), std::string::npos) << output;
    EXPECT_EQ(output.find("extents written"), std::string::npos);
    EXPECT_FALSE(qzutest::HostExists(machine.Host("C:\\x.iso")));
}

} // namespace
