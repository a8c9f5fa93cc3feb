// The image path chosen in the save dialog, answered headless as a test asks: confirmed (with the
// default extension), cancelled, or too long for the buffer; each dialog in the event log.
#include "boot/IsoPath.h"
#include "support/TestMachine.h"
#include "win/dialogs.h"

#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>

namespace {

struct Case {
    const char* name;
    const char* answer; // null: cancelled
    int result;
    std::string path; // the buffer afterwards
};

TEST(IsoPath, ChosenPathReachesTheBufferOnlyWhenConfirmed) {
    const std::string longest = "C:\\" + std::string(ISO_PATH_BUFFER - 1 - 3 - 4, 'a') + ".iso";
    const std::string tooLong = "C:\\" + std::string(ISO_PATH_BUFFER - 3 - 4, 'a') + ".iso";
    const Case cases[] = {
        {"confirmed", "C:\\Users\\my user\\Firmware.iso", 1, "C:\\Users\\my user\\Firmware.iso"},
        {"extension added", "D:\\images\\stick", 1, "D:\\images\\stick.iso"},
        {"cancelled", nullptr, 0, "unchanged"},
        {"259 characters fit", longest.c_str(), 1, longest},
        {"260 do not", tooLong.c_str(), 0, "unchanged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        qzutest::TestMachine machine;
        if (c.answer)
            ::setenv(win::kSaveDialogAnswer, c.answer, 1);
        else
            ::unsetenv(win::kSaveDialogAnswer);
        char path[ISO_PATH_BUFFER] = "unchanged";
        EXPECT_EQ(ChooseIsoPath(nullptr, path) != 0, c.result != 0);
        EXPECT_EQ(std::string(path), c.path);
        auto events = machine.Events("savedialog");
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0]["title"], "Save ISO file");
        EXPECT_EQ(events[0]["initial"], "Firmware.iso");
        EXPECT_EQ(events[0]["shown"], false);
    }
    ::unsetenv(win::kSaveDialogAnswer);
}

} // namespace
