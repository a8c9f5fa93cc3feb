/*
 * Test entry: forces headless mode, registers the program's resources, then runs every gtest test.
 */
#include "app/ProgramModule.h"

#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // Tests never show a dialog.
    ::setenv("QZU_HEADLESS", "1", 1);
    RegisterProgramResources();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
