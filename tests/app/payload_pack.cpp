// The release packer: what it refuses, and releases that extract back to their inputs.
#include "payload_fixture.h"

#include <functional>
#include <optional>
#include <sys/stat.h>

using namespace payloadtest;
namespace fs = std::filesystem;

namespace {

// The packer is a separate program, built into the same folder as the tested program.
const std::string kPack = QZU_PROGRAM_DIR "/qzu-pack";

// Inputs as a release author writes them (LF lines), and as the program must find them (CR LF).
const std::string kOptionsLf =
    "[NOTSUPPORTFFU_PASSWORDLOCK]\n\"Qelvari QX300 128GB\",\"R0100000\"\n"
    "\n[USE_MIXEDFFU]\n\"Qelvari QX700 480GB\",\"R0150000\"";
// The expected form: each LF becomes CR LF, and a last line without a newline gets one.
const std::string kOptionsCrLf =
    "[NOTSUPPORTFFU_PASSWORDLOCK]\r\n\"Qelvari QX300 128GB\",\"R0100000\"\r\n"
    "\r\n[USE_MIXEDFFU]\r\n\"Qelvari QX700 480GB\",\"R0150000\"\r\n";
const std::string kProfileLf =
    "[QelUpdater Update Profile]\n"
    "\"Qelvari QX500 256GB\",\"R0100000\",\"R0200000\",\"R0200000.flu\",\"qelupdater.exe\",\"\","
    "\"S\",\"QELVARI\"\r\n\n"
    "\"Qelvari QX300 128GB\",\"\",\"R0200000\",\"R0200000.flu\",\"qelupdater.exe\",\"\",\"S\","
    "\"QELVARI\"\n";
// A CR LF already in the input stays CR LF rather than becoming CR CR LF.
const std::string kProfileCrLf =
    "[QelUpdater Update Profile]\r\n"
    "\"Qelvari QX500 256GB\",\"R0100000\",\"R0200000\",\"R0200000.flu\",\"qelupdater.exe\",\"\","
    "\"S\",\"QELVARI\"\r\n\r\n"
    "\"Qelvari QX300 128GB\",\"\",\"R0200000\",\"R0200000.flu\",\"qelupdater.exe\",\"\",\"S\","
    "\"QELVARI\"\r\n";

// Runs the packer with the given arguments after its path and with no extra environment.
qzutest::ProcessResult RunPack(const std::vector<std::string>& args) {
    std::vector<std::string> argv{kPack};
    argv.insert(argv.end(), args.begin(), args.end());
    return qzutest::RunProcess(argv, {});
}

// A checked image made by the packer's image command.
std::string MakeImage(const std::string& folder, const std::string& payloadBytes) {
    // The payload is written to a file first because the image command reads it by path. The image
    // names two models and one revision.
    qzutest::WriteHostFile(folder + "/payload.bin", payloadBytes);
    auto r = RunPack({"image", "--payload", folder + "/payload.bin", "--model",
                      "Qelvari QX500 256GB", "--model", "Qelvari QX300 128GB", "--revision",
                      "R0200000", "--output", folder + "/image.flu"});
    // Checked with EXPECT, since gtest's ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return qzutest::ReadHostFile(folder + "/image.flu");
}

// Names of the entries in a folder, used to prove the packer left nothing behind.
std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

} // namespace

// The image is a text header of CR LF lines: the models joined by ';', the revision, the payload
// length in bytes and a sha256 line. The payload bytes follow unchanged at the end of the file.
TEST_F(PayloadTest, ImageCommandWritesHeaderAndPayload) {
    qzutest::TempFolder folder;
    ASSERT_TRUE(qzutest::HostExists(kPack)) << "build the qzu-pack target first";
    std::string payloadBytes = Bytes(3000, 8);
    std::string image = MakeImage(folder.path, payloadBytes);

    EXPECT_EQ(image.rfind("FLUF Format 1\r\nmodels=Qelvari QX500 256GB;Qelvari QX300 128GB\r\n"
                          "revision=R0200000\r\nlength=3000\r\nsha256=",
                          0),
              0u);
    ASSERT_GT(image.size(), payloadBytes.size());
    EXPECT_EQ(image.substr(image.size() - payloadBytes.size()), payloadBytes);

    // Each refusal must exit non-zero, print a line prefixed "qzu-pack: " and create no output.
    // The cases are no payload option, an empty payload file, a model with ';' and a short
    // revision, and no model.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--model", "Qelvari QX500 256GB", "--revision", "R0200000"}, // no payload
             {"--payload", folder.path + "/empty", "--model", "A", "--revision", "R0200000"},
             {"--payload", folder.path + "/payload.bin", "--model", "A;B", "--revision", "R1"},
             {"--payload", folder.path + "/payload.bin", "--revision", "R0200000"}}) {
        // Rewritten each round so the empty-payload case finds its empty file.
        qzutest::WriteHostFile(folder.path + "/empty", "");
        std::vector<std::string> argv{"image"};
        argv.insert(argv.end(), args.begin(), args.end());
        argv.insert(argv.end(), {"--output", folder.path + "/refused.flu"});
        auto r = RunPack(argv);
        // args[1], the first option's value, names the case.
        EXPECT_NE(r.exitCode, 0) << args[1];
        EXPECT_NE(r.err.find("qzu-pack: "), std::string::npos);
        EXPECT_FALSE(qzutest::HostExists(folder.path + "/refused.flu"));
    }
}

// The release must start with the unchanged program and be padded with zero bytes to a multiple of
// 8. It must have mode 0755 and extract back to the inputs with CR LF lines.
TEST_F(PayloadTest, PackedReleaseExtractsBackToItsInputs) {
    qzutest::TempFolder folder;
    const std::string program = qzutest::ReadHostFile(QZU_PROGRAM_FILE);
    // A 70,000-byte payload makes the checked image span more than two 32,800-byte reads, and the
    // raw image has no header at all.
    const std::string checked = MakeImage(folder.path, Bytes(70000, 8));
    const std::string raw = Bytes(70001, 9);
    const std::string noCheck(payload::kNoFwCheckMarker);
    struct Case {
        const char* name;
        std::string options;
        const std::string& image;
        bool rawFlag;
        std::string cfg;
    };
    // With --raw the packer appends the no-check line to the option file. The last case shows it
    // adds no second one when the file already has it.
    const Case cases[] = {
        {"checked image", kOptionsLf, checked, false, kOptionsCrLf},
        {"raw image, check switched off by the packer", kOptionsLf, raw, true,
         kOptionsCrLf + noCheck + "\r\n"},
        {"raw image, option file switching the check off", kOptionsLf + "\n" + noCheck + "\n", raw,
         true, kOptionsCrLf + noCheck + "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qzutest::WriteHostFile(folder.path + "/options.cfg", c.options);
        qzutest::WriteHostFile(folder.path + "/profile.PRO", kProfileLf);
        qzutest::WriteHostFile(folder.path + "/image.bin", c.image);
        std::vector<std::string> args{"--program", QZU_PROGRAM_FILE,
                                      "--options", folder.path + "/options.cfg",
                                      "--profile", folder.path + "/profile.PRO",
                                      "--image",   folder.path + "/image.bin",
                                      "--output",  machine.Host(exe)};
        if (c.rawFlag)
            args.push_back("--raw");
        auto r = RunPack(args);
        ASSERT_EQ(r.exitCode, 0) << r.err;

        std::string release = qzutest::ReadHostFile(machine.Host(exe));
        EXPECT_EQ(release.compare(0, program.size(), program), 0);
        EXPECT_EQ(release.size() % 8, 0u);
        // Everything after the last end marker must be zero padding.
        size_t end = release.rfind(std::string(payload::kEndMarker)) + payload::kEndMarker.size();
        EXPECT_EQ(release.find_first_not_of('\0', end), std::string::npos);
        struct stat st {};
        ASSERT_EQ(::stat(machine.Host(exe).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0755u);

        // Reset so that the flag after extraction comes from the no-check line alone.
        g_UpdaterInfo.m_bNoFwCheck = 0;
        EXPECT_TRUE(Extract());
        EXPECT_TRUE(SameBytes(Read("QelUpdater.cfg"), c.cfg));
        // The profile file ends at the start marker and update.flu equals the image, so the packer
        // puts nothing between them.
        EXPECT_TRUE(
            SameBytes(Read("qelupdater.PRO"), kProfileCrLf + std::string(payload::kStartMarker)));
        EXPECT_TRUE(SameBytes(Read("update.flu"), c.image));
        EXPECT_EQ(g_UpdaterInfo.m_bNoFwCheck, c.rawFlag ? 1 : 0);
    }
}

// Each case changes one input of a valid set. The packer must then exit non-zero with the given
// message and leave the output folder empty.
TEST_F(PayloadTest, PackerRefusesBadInputAndWritesNoFile) {
    qzutest::TempFolder folder;
    const std::string checked = MakeImage(folder.path, Bytes(5000, 8));
    std::string broken = checked;
    // One bit is flipped near the end, inside the payload, so the image no longer matches its
    // header.
    broken[broken.size() - 10] ^= 1;
    const std::string marker(payload::kOptionMarker);

    // An empty optional means the option is passed with a path where no file was written.
    struct Inputs {
        std::optional<std::string> program = Bytes(3001, 3);
        std::optional<std::string> options = kOptionsLf;
        std::optional<std::string> profile = kProfileLf;
        std::optional<std::string> image;
        bool raw = false;
        bool output = true;
        std::string outputFolder = "out";
    };
    struct Case {
        const char* name;
        std::function<void(Inputs&)> change;
        const char* message;
    };
    const Case cases[] = {
        {"missing program", [](Inputs& in) { in.program.reset(); }, "cannot read"},
        {"missing option file", [](Inputs& in) { in.options.reset(); }, "cannot read"},
        {"missing profile", [](Inputs& in) { in.profile.reset(); }, "cannot read"},
        {"missing image", [](Inputs& in) { in.image.reset(); }, "cannot read"},
        {"empty image", [](Inputs& in) { in.image = ""; }, "is empty"},
        {"empty program", [](Inputs& in) { in.program = ""; }, "is empty"},
        {"profile without its marker line",
         [](Inputs& in) { in.profile = kProfileLf.substr(kProfileLf.find('\n') + 1); },
         "does not begin with the line \"[QelUpdater Update Profile]\""},
        {"profile marker after a comment", [](Inputs& in) { in.profile = ";\n" + kProfileLf; },
         "does not begin with the line \"[QelUpdater Update Profile]\""},
        {"option file not starting with its marker",
         [](Inputs& in) { in.options = "\n" + kOptionsLf; },
         "does not begin with \"[NOTSUPPORTFFU_PASSWORDLOCK]\""},
        {"image failing its check", [&](Inputs& in) { in.image = broken; }, "fails its check"},
        {"raw image without --raw", [](Inputs& in) { in.image = Bytes(5000, 9); },
         "fails its check"},
        {"image holding the end marker",
         [](Inputs& in) {
             // Even with --raw, an image holding a marker text is refused.
             in.image = Bytes(100, 9) + std::string(payload::kEndMarker) + Bytes(100, 9);
             in.raw = true;
         },
         "contains \"[QelUpdater Update END]\""},
        {"image holding the option marker",
         [&](Inputs& in) {
             in.image = Bytes(100, 9) + marker;
             in.raw = true;
         },
         "contains \"[NOTSUPPORTFFU_PASSWORDLOCK]\""},
        {"option file holding its marker twice",
         [&](Inputs& in) { in.options = kOptionsLf + "\n" + marker + "\n"; },
         "contains \"[NOTSUPPORTFFU_PASSWORDLOCK]\""},
        {"option file holding the profile marker",
         [](Inputs& in) { in.options = kOptionsLf + "\n[QelUpdater Update Profile]\n"; },
         "contains \"[QelUpdater Update Profile]\""},
        {"profile holding the start marker",
         [](Inputs& in) { in.profile = kProfileLf + "[QelUpdater Update START]\n"; },
         "contains \"[QelUpdater Update START]\""},
        {"no output named", [](Inputs& in) { in.output = false; }, "--output is required"},
        {"output folder missing", [](Inputs& in) { in.outputFolder = "absent"; }, "cannot create"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        qzutest::TempFolder run;
        Inputs in;
        // The checked image is set here, since its bytes are made inside the test.
        in.image = checked;
        c.change(in);
        std::vector<std::string> args;
        // Pointers, so each path gets the content as changed by the case.
        const std::pair<const char*, const std::optional<std::string>*> files[] = {
            {"--program", &in.program},
            {"--options", &in.options},
            {"--profile", &in.profile},
            {"--image", &in.image}};
        for (const auto& [option, content] : files) {
            std::string path = run.path + "/in" + option;
            // A missing input still appears on the command line, pointing at a file that does not
            // exist.
            if (*content)
                qzutest::WriteHostFile(path, **content);
            args.insert(args.end(), {option, path});
        }
        // out always exists, and the missing-folder case points the output into "absent" instead.
        fs::create_directory(run.path + "/out");
        if (in.output)
            args.insert(args.end(), {"--output", run.path + "/" + in.outputFolder + "/release"});
        if (in.raw)
            args.push_back("--raw");

        auto r = RunPack(args);
        EXPECT_NE(r.exitCode, 0);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // One stderr line when an output is named, five when --output is missing.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), in.output ? 1 : 5) << r.err;
        // No partial release may be left in the output folder.
        EXPECT_TRUE(FilesIn(run.path + "/out").empty());
    }
}
