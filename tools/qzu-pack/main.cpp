// qzu-pack: appends a release (option file, profile, firmware image) to a built program, or
// builds a firmware image with its "FLUF Format" header. Bad input gets one message and no file.
#include "Arguments.h"
#include "FlufImage.h"
#include "Release.h"
#include "win/machine/host_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace {

using win::machine::ReadHostFile;
using win::machine::WriteFileAtomically;

const char* const kUsage =
    "usage: qzu-pack --program <built program> --options <option file> --profile <profile>\n"
    "                --image <firmware image> [--raw] --output <release file>\n"
    "       qzu-pack image --payload <firmware payload> --model <model>... --revision <revision>\n"
    "                --output <image file>\n";

// Returns status 1 for problems with input files or writing, while Usage returns status 2 for bad
// command lines.
int Fail(const std::string& message) {
    std::fprintf(stderr, "qzu-pack: %s\n", message.c_str());
    return 1;
}

int Usage(const std::string& message) {
    std::fprintf(stderr, "qzu-pack: %s\n%s", message.c_str(), kUsage);
    return 2;
}

// A short fwrite count counts as failure, with errno giving the reason.
bool WriteAll(std::FILE* out, const std::string& bytes, std::string& error) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size())
        return true;
    error = std::string("write failed: ") + std::strerror(errno);
    return false;
}

// Release mode reads the program and the three input files, then builds the payload. It writes the
// program bytes followed by the payload as one output file.
int Pack(int argc, char** argv) {
    Arguments args;
    std::string error;
    const std::vector<std::string> required = {"--program", "--options", "--profile", "--image",
                                               "--output"};
    // Parsing starts at argv[1] because this mode has no subcommand word. Every required option
    // takes a value, and --raw is the only flag.
    if (!args.Parse(argc, argv, 1, required, {"--raw"}, error))
        return Usage(error);
    if (auto missing = args.FirstMissing(required); !missing.empty())
        return Usage(missing + " is required");

    auto program = ReadHostFile(args.Value("--program"), &error);
    if (!program)
        return Fail(error);
    ReleaseInputs in;
    in.optionsName = args.Value("--options");
    in.profileName = args.Value("--profile");
    in.imageName = args.Value("--image");
    in.raw = args.Has("--raw");
    // Each pair holds a file name and the ReleaseInputs field it fills; the first failed read
    // stops the run with its error.
    for (auto [name, field] :
         {std::pair{in.optionsName, &in.options}, std::pair{in.profileName, &in.profile},
          std::pair{in.imageName, &in.image}}) {
        auto content = ReadHostFile(name, &error);
        if (!content)
            return Fail(error);
        *field = std::move(*content);
    }
    // An empty program is refused only after all reads, so read errors are reported before this
    // one.
    if (program->empty())
        return Fail("program " + args.Value("--program") + " is empty");
    auto payload = BuildPayload(in, program->size(), error);
    if (!payload)
        return Fail(error);

    auto fill = [&](std::FILE* out, std::string& err) {
        return WriteAll(out, *program, err) && WriteAll(out, *payload, err);
    };
    // Mode 0755 makes the release executable, and the output appears only when both writes
    // succeed.
    if (!WriteFileAtomically(args.Value("--output"), 0755, fill, error))
        return Fail(error);
    return 0;
}

int Image(int argc, char** argv) {
    Arguments args;
    std::string error;
    const std::vector<std::string> required = {"--payload", "--model", "--revision", "--output"};
    // Parsing starts at argv[2] to skip the "image" word; --model may repeat, and every value
    // given is kept.
    if (!args.Parse(argc, argv, 2, required, {}, error))
        return Usage(error);
    if (auto missing = args.FirstMissing(required); !missing.empty())
        return Usage(missing + " is required");

    std::vector<std::string> models = args.Values("--model");
    for (const auto& model : models)
        if (model.empty() || model.find_first_of(";\r\n") != std::string::npos)
            return Fail("model \"" + model + "\" is empty or holds ';' or a line break");
    std::string revision = args.Value("--revision");
    // Unlike a model, the revision may contain ';'. An empty revision was already refused by
    // FirstMissing.
    if (revision.find_first_of("\r\n") != std::string::npos)
        return Fail("revision holds a line break");
    auto payload = ReadHostFile(args.Value("--payload"), &error);
    if (!payload)
        return Fail(error);
    if (payload->empty())
        return Fail("payload " + args.Value("--payload") + " is empty");

    std::string image = fluf::BuildImage(models, revision, *payload);
    auto fill = [&](std::FILE* out, std::string& err) { return WriteAll(out, image, err); };
    if (!WriteFileAtomically(args.Value("--output"), 0644, fill, error))
        return Fail(error);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    // Only an exact first word "image" selects image mode. Anything else, including no arguments
    // at all, goes to release mode and its usage checks.
    if (argc > 1 && std::strcmp(argv[1], "image") == 0)
        return Image(argc, argv);
    return Pack(argc, argv);
}
