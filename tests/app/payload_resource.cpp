// Files written from the program's resources: the drive engine library.
#include "payload_fixture.h"

using namespace payloadtest;

// The old file is filled with twice the engine's size of 4s, so a write that kept the old length
// would leave a tail and fail the byte comparison.
TEST_F(PayloadTest, EngineResourceIsWrittenWholeOverAnOldFile) {
    const std::string engine = qzutest::ReadHostFile(QZU_BINARY_DIR "/engine/engine.dll");
    // A real library is far over 1000 bytes; a shorter read means the build folder held no engine.
    ASSERT_GT(engine.size(), 1000u);
    qzutest::WriteHostFile(WorkFile("engine.dll"), Bytes(engine.size() * 2, 4));

    EXPECT_TRUE(ExtractResource(kEngineResourceType, kEngineResourceId, work + "engine.dll"));
    EXPECT_TRUE(SameBytes(Read("engine.dll"), engine));
}

TEST_F(PayloadTest, ResourceExtractionFailsWithoutResourceOrWritableTarget) {
    std::filesystem::create_directory(WorkFile("folder.dll"));
    struct Case {
        const char* name;
        const char* type;
        int id;
        std::string target;
    };
    const Case cases[] = {
        {"unknown id", "BIN", 140, work + "engine.dll"},
        {"unknown type", "HTML", 139, work + "engine.dll"},
        {"missing folder", "BIN", 139, work + "missing\\engine.dll"},
        {"folder in the way", "BIN", 139, work + "folder.dll"},
        {"unmapped drive", "BIN", 139, "Q:\\engine.dll"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with no engine.dll, so the check after the call sees only what that
        // case left: a failed extraction must leave no partial file.
        std::filesystem::remove(WorkFile("engine.dll"));

        EXPECT_FALSE(ExtractResource(c.type, c.id, c.target));
        EXPECT_FALSE(Exists("engine.dll"));
    }
    // The folder that blocked its case's write must still stand afterwards.
    EXPECT_TRUE(std::filesystem::is_directory(WorkFile("folder.dll")));
}
