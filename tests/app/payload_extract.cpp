// Extraction of the release appended to the program file: both image layouts, the markers that
// decide the result, and output files that cannot be created.
#include "payload_fixture.h"

#include <algorithm>
#include <vector>

using namespace payloadtest;
using qzutest::WriteHostFile;

namespace {

// The line that turns the image raw and sets m_bNoFwCheck to 1, when it sits inside the option
// section.
const std::string kNoFwCheckLine(payload::kNoFwCheckMarker);
// The three files the extraction writes into the work folder, in payload order.
const std::string kOutputs[] = {"QelUpdater.cfg", "qelupdater.PRO", "update.flu"};

} // namespace

// Each case first writes 50,000-byte files, larger than anything extracted, so a byte-exact match
// proves the old content was replaced, not partly overwritten. A checked image is found by its
// header even 300 bytes past the start marker. A raw image, chosen by the option line or by
// m_bNoFwCheck already set, takes every byte after the start marker, including a header inside it.
TEST_F(PayloadTest, ExtractsEitherImageLayoutByteExactOverOldFiles) {
    struct Case {
        const char* name;
        std::string optionLine;
        int commandLine; // m_bNoFwCheck before the extraction
        std::string beforeImage;
        std::string image;
        bool raw;
    };
    const Case cases[] = {
        {"header right after the start marker", "", 0, "", HeaderImage(), false},
        {"header past bytes after the start marker", "", 0, Bytes(300, 5), HeaderImage(), false},
        {"raw by the option section", kNoFwCheckLine, 0, Bytes(300, 5), Bytes(5000, 6), true},
        {"raw by the command line", "", 1, Bytes(300, 5), HeaderImage(), true},
        {"raw image holding a header", kNoFwCheckLine, 0, Bytes(300, 5), HeaderImage(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Release r;
        r.options = Options(120, c.optionLine);
        r.beforeImage = c.beforeImage;
        r.image = c.image;
        WriteProgram(r.File());
        for (const auto& name : kOutputs)
            WriteHostFile(WorkFile(name), Bytes(50000, 9));
        g_UpdaterInfo.m_bNoFwCheck = c.commandLine;

        EXPECT_TRUE(Extract());
        ExpectExtracted(r, c.raw);
        // The flag ends at 1 for a raw image and at 0 otherwise, so the option line sets it and a
        // preset 1 stays.
        EXPECT_EQ(g_UpdaterInfo.m_bNoFwCheck, c.raw ? 1 : 0);
    }
}

// The no-check line counts only inside the option section. In the program data before the option
// marker, in the profile or in the image it leaves the flag at 0, and the image is still found by
// its header.
TEST_F(PayloadTest, OnlyTheOptionSectionSwitchesTheHeaderCheckOff) {
    struct Case {
        const char* name;
        Release release;
    };
    Release inProgram, inProfile, inImage;
    inProgram.program += kNoFwCheckLine;
    inProfile.profile = Profile() + kNoFwCheckLine + "\r\n";
    inImage.image = HeaderImage() + kNoFwCheckLine;
    const Case cases[] = {{"program data", inProgram}, {"profile", inProfile}, {"image", inImage}};
    // Taken by copy, because each case then sets beforeImage on its own release.
    for (auto c : cases) {
        SCOPED_TRACE(c.name);
        // These 300 bytes would land in update.flu if the image were wrongly taken raw, and
        // ExpectExtracted would then fail.
        c.release.beforeImage = Bytes(300, 5);
        WriteProgram(c.release.File());
        g_UpdaterInfo.m_bNoFwCheck = 0;

        EXPECT_TRUE(Extract());
        EXPECT_EQ(g_UpdaterInfo.m_bNoFwCheck, 0);
        ExpectExtracted(c.release, false);
    }
}

// When the image start is not found, the profile file gets everything from the profile marker to
// the end of the file, end marker and padding included. update.flu is not written and Extract
// returns false. A checked image without a header logs one miss for each window it spans, while a
// raw image without its start marker logs none.
TEST_F(PayloadTest, WithoutImageStartTheProfileTakesTheRestAndExtractionFails) {
    // The image spans three windows of the payload: 0, 32,768 and 65,536.
    struct Case {
        const char* name;
        std::string optionLine;
        bool startMarker;
        size_t windowsWithoutHeader;
    };
    const Case cases[] = {
        {"no header in a checked image", "", true, 3},
        {"no start marker for a raw image", kNoFwCheckLine, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Release r;
        r.options = Options(120, c.optionLine);
        r.image = Bytes(70000, 6);
        std::string file = r.File();
        if (!c.startMarker)
            file.erase(r.program.size() + r.StartAt(), payload::kStartMarker.size());
        WriteProgram(file);
        // Removed first, so the Exists check below shows only what this run wrote.
        for (const auto& name : kOutputs)
            std::filesystem::remove(WorkFile(name));

        std::string trace;
        EXPECT_FALSE(Extract(&trace));
        EXPECT_TRUE(SameBytes(Read("QelUpdater.cfg"), r.options));
        EXPECT_TRUE(
            SameBytes(Read("qelupdater.PRO"), file.substr(r.program.size() + r.ProfileAt())));
        EXPECT_FALSE(Exists("update.flu"));
        EXPECT_EQ(Count(trace, "FLUF file: FLUF format not found in fluf file."),
                  c.windowsWithoutHeader);
        EXPECT_EQ(Count(trace, "FLUF file: readSize is negative."), 1u);
        EXPECT_EQ(Count(trace, "Fluf file not found."), 1u);
    }
}

TEST_F(PayloadTest, WithoutEndMarkerTheImageLosesTheLast32BytesOfTheFile) {
    for (size_t size : {5u, 32u, 33u, 100u, 70000u}) {
        SCOPED_TRACE(size);
        Release r;
        r.options = Options(120, kNoFwCheckLine);
        r.image = Bytes(size, 6);
        r.endMarker = false;
        std::string file = r.File();
        WriteProgram(file);

        EXPECT_TRUE(Extract());
        size_t imageAt = r.program.size() + r.ImageAt();
        size_t kept = file.size() - kOverlap > imageAt ? file.size() - kOverlap - imageAt : 0;
        EXPECT_TRUE(SameBytes(Read("update.flu"), file.substr(imageAt, kept)));
        // The profile still ends at the start marker, as for any raw image.
        EXPECT_TRUE(
            SameBytes(Read("qelupdater.PRO"), r.profile + std::string(payload::kStartMarker)));
    }
}

// Without a profile marker, the option file takes every byte after its own start, and Extract
// fails without writing the other two files. The tails include the marker lacking its last byte,
// alone and followed by another byte, which must not count as the marker.
TEST_F(PayloadTest, WithoutProfileMarkerTheOptionFileTakesTheRestAndExtractionFails) {
    const std::string cut(payload::kProfileMarker.substr(0, payload::kProfileMarker.size() - 1));
    for (const std::string& tail :
         {std::string(), Bytes(70000, 4), cut, cut + "}" + Bytes(10, 2)}) {
        SCOPED_TRACE(tail.size());
        Release r;
        // Built by hand, so no profile, start marker, image, end marker or padding follow the
        // option section.
        std::string file = r.program + r.options + tail;
        WriteProgram(file);
        for (const auto& name : kOutputs)
            std::filesystem::remove(WorkFile(name));

        EXPECT_FALSE(Extract());
        EXPECT_TRUE(SameBytes(Read("QelUpdater.cfg"), r.options + tail));
        EXPECT_FALSE(Exists("qelupdater.PRO"));
        EXPECT_FALSE(Exists("update.flu"));
    }
}

// No program here carries a payload, so no output file may appear. The built program is included
// because its own code holds the marker texts. The last case follows a broken option marker with a
// valid profile and start marker that must not be used.
TEST_F(PayloadTest, WithoutPayloadNothingIsWritten) {
    const std::string marker(payload::kOptionMarker);
    struct Case {
        const char* name;
        std::string program; // empty: no program file at all
    };
    const Case cases[] = {
        {"no program file", ""},
        {"no option marker", Bytes(70000, 3)},
        {"option marker cut by the end of the file", Bytes(500, 3) + marker.substr(0, 27)},
        {"the built program, whose code looks for the markers",
         qzutest::ReadHostFile(QZU_PROGRAM_FILE)},
        {"option marker with a wrong byte",
         Bytes(500, 3) + marker.substr(0, 27) + ")" + Profile() + "[QelUpdater Update START]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The program is removed each time, so a case with an empty program leaves no program file
        // at all.
        std::filesystem::remove(machine.Host(exe));
        if (!c.program.empty())
            WriteProgram(c.program);

        EXPECT_FALSE(Extract());
        for (const auto& name : kOutputs)
            EXPECT_FALSE(Exists(name)) << name;
    }
}

// Decoys at 100, 300 and 40,000 bytes of a 50,000-byte program hold every marker text.
// ExpectExtracted on the real release still shows the payload starts at the last option marker.
TEST_F(PayloadTest, TheLastOptionMarkerStartsThePayload) {
    // The program's own data holds every marker text: twice in the first window, once in the
    // second, before the real payload.
    const std::string decoy = std::string(payload::kOptionMarker) + "\r\n" +
                              std::string(payload::kProfileMarker) +
                              std::string(payload::kStartMarker) +
                              std::string(payload::kImageHeader) + std::string(payload::kEndMarker);
    Release r;
    r.program = Bytes(50000, 3);
    for (size_t at : {100u, 300u, 40000u})
        r.program.replace(at, decoy.size(), decoy);
    std::string file = r.File();
    WriteProgram(file);

    std::string trace;
    EXPECT_TRUE(Extract(&trace));
    ExpectExtracted(r, false);
    // Two hits in the first window, two in the last one, which reaches the end of the file.
    EXPECT_EQ(Count(trace, "readCount : "), 4u);
    // The logged value is the end offset of the window holding the hit. That is 32,800 for the
    // first window and the file size for the second, which starts at 32,768 and reaches the end.
    EXPECT_EQ(Count(trace, "readCount : 32800\n"), 2u);
    EXPECT_EQ(Count(trace, "readCount : " + std::to_string(file.size()) + "\n"), 2u);
}

// A folder with an output's name makes that file impossible to create. The other files still get
// their exact bytes, and the result stays true as long as the image can be found by its header.
TEST_F(PayloadTest, UncreatableOutputsLoseTheirBytesWhileTheRestGoesOn) {
    struct Case {
        const char* name;
        std::vector<std::string> blocked;
        bool header;
        bool result;
    };
    const Case cases[] = {
        {"option file", {"QelUpdater.cfg"}, true, true},
        {"profile", {"qelupdater.PRO"}, true, true},
        {"image", {"update.flu"}, true, true},
        {"all three", {"QelUpdater.cfg", "qelupdater.PRO", "update.flu"}, true, true},
        {"all three, image without header",
         {"QelUpdater.cfg", "qelupdater.PRO", "update.flu"},
         false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Release r;
        // A header-less image with no no-check line cannot be placed, so that case expects false.
        if (!c.header)
            r.image = Bytes(5000, 6);
        WriteProgram(r.File());
        // remove_all, because a previous case may have left a blocking folder.
        for (const auto& name : kOutputs)
            std::filesystem::remove_all(WorkFile(name));
        // A folder in the way: the program runs as root in tests, so permissions would not stop it.
        for (const auto& name : c.blocked)
            std::filesystem::create_directory(WorkFile(name));

        EXPECT_EQ(Extract(), c.result);
        std::string start(payload::kStartMarker);
        const std::pair<std::string, std::string> expected[] = {
            {"QelUpdater.cfg", r.options},
            {"qelupdater.PRO", r.profile + start},
            {"update.flu", r.image}};
        for (const auto& [name, content] : expected) {
            // A blocked name must still be the folder, not replaced by a file.
            if (std::find(c.blocked.begin(), c.blocked.end(), name) != c.blocked.end())
                EXPECT_TRUE(std::filesystem::is_directory(WorkFile(name))) << name;
            else
                EXPECT_TRUE(SameBytes(Read(name), content)) << name;
        }
    }
}

// Across seven releases the profile marker must end the option file and begin the profile. The
// option file starts with the option marker and never holds the profile marker, and the profile
// file starts with the profile marker.
TEST_F(PayloadTest, TheProfileMarkerEndsTheOptionFileAndBeginsTheProfile) {
    const std::string profileMarker(payload::kProfileMarker);
    std::vector<std::pair<const char*, Release>> releases(7);
    releases[0].first = "plain release";
    releases[1].first = "profile marker cut by the second read";
    // Puts the profile marker 10 bytes before the end of the first 32,800-byte window, so it is
    // split between two reads.
    releases[1].second.options = Options(kWindow - 10);
    releases[2].first = "profile marker inside the kept bytes";
    // Puts the profile marker 2 bytes past 32,768, inside the 32 bytes both windows hold.
    releases[2].second.options = Options(kSecondWindow + 2);
    releases[3].first = "image without header";
    releases[3].second.image = Bytes(40000, 6);
    releases[4].first = "no end marker";
    releases[4].second.endMarker = false;
    releases[5].first = "profile marker text in the program data";
    // Marker text before the option marker must not end the option file early.
    releases[5].second.program += profileMarker;
    releases[6].first = "profile holding its marker twice";
    // The first profile marker ends the option file, and the second stays inside the profile.
    releases[6].second.profile = Profile() + profileMarker + "\r\n";
    for (const auto& [name, r] : releases) {
        SCOPED_TRACE(name);
        WriteProgram(r.File());
        // The result is not checked, because the header-less case fails, yet the split is tested
        // all the same.
        Extract();
        std::string cfg = Read("QelUpdater.cfg");
        EXPECT_EQ(cfg.find(profileMarker), std::string::npos);
        // rfind at position 0 is a starts-with test.
        EXPECT_EQ(cfg.rfind(std::string(payload::kOptionMarker), 0), 0u);
        EXPECT_EQ(Read("qelupdater.PRO").rfind(profileMarker, 0), 0u);
    }
}
