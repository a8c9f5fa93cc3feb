// Streaming the program file through overlapping windows: markers cut by a read, markers in the
// kept bytes, and files of many windows.
#include "payload_fixture.h"

using namespace payloadtest;

namespace {

enum class Cut { Option, NoFwCheck, Profile, Start, Header, End };

struct Marker {
    const char* name;
    Cut cut;
    std::string_view text;
};

// A release with `m` at `at`: counted from the file start for the option marker, which the first
// scan finds, and from the payload start for the others, which the second pass finds.
Release ReleaseWithMarkerAt(const Marker& m, size_t at, bool& raw) {
    Release r;
    raw = false;
    switch (m.cut) {
    case Cut::Option:
        r.program = Bytes(at, 3);
        break;
    case Cut::NoFwCheck:
        r.options = Options(at + m.text.size() + 2, m.text);
        r.beforeImage = Bytes(100, 5);
        r.image = Bytes(5000, 6); // no header: only the option marker makes it extractable
        raw = true;
        break;
    case Cut::Profile:
        r.options = Options(at);
        break;
    case Cut::Start:
        r.options = Options(120, payload::kNoFwCheckMarker);
        r.profile = Profile(at - r.options.size());
        r.beforeImage = Bytes(100, 5);
        raw = true;
        break;
    case Cut::Header:
        r.beforeImage = Bytes(100, 5);
        r.profile = Profile(at - r.options.size() - payload::kStartMarker.size() - 100);
        break;
    case Cut::End:
        r.image = HeaderImage(at - r.ImageAt());
        break;
    }
    return r;
}

} // namespace

TEST_F(PayloadTest, MarkersCutByAReadAreFoundOnce) {
    const Marker markers[] = {
        {"option", Cut::Option, payload::kOptionMarker},
        {"no check", Cut::NoFwCheck, payload::kNoFwCheckMarker},
        {"profile", Cut::Profile, payload::kProfileMarker},
        {"start", Cut::Start, payload::kStartMarker},
        {"header", Cut::Header, payload::kImageHeader},
        {"end", Cut::End, payload::kEndMarker},
    };
    for (const auto& m : markers) {
        // From wholly before the kept bytes, through every cut, to wholly after the first window.
        for (size_t at = kSecondWindow - m.text.size(); at <= kWindow; ++at) {
            SCOPED_TRACE(std::string(m.name) + " marker at " + std::to_string(at));
            bool raw = false;
            Release r = ReleaseWithMarkerAt(m, at, raw);
            std::string file = r.File();
            size_t base = m.cut == Cut::Option ? 0 : r.program.size();
            ASSERT_EQ(file.find(m.text, base), base + at);
            WriteProgram(file);
            g_UpdaterInfo.m_bNoFwCheck = 0;

            std::string trace;
            ASSERT_TRUE(Extract(&trace));
            ExpectExtracted(r, raw);
            EXPECT_EQ(Count(trace, "readCount : "), 1u);
        }
    }
}

TEST_F(PayloadTest, FileOfManyWindowsExtractsByteExact) {
    // Near misses of every marker across every read, in each section, over about 1.3 MB.
    const std::string_view texts[] = {payload::kOptionMarker, payload::kProfileMarker,
                                      payload::kStartMarker, payload::kImageHeader,
                                      payload::kEndMarker};
    auto nearMisses = [&](std::string& bytes, size_t from) {
        size_t i = 0;
        for (size_t at = from; at + 40 < bytes.size(); at += kSecondWindow, ++i) {
            std::string_view t = texts[i % std::size(texts)];
            bytes.replace(at - t.size() / 2, t.size() - 1, t.substr(0, t.size() - 1));
        }
    };
    Release r;
    r.program = Bytes(200000, 3);
    nearMisses(r.program, kSecondWindow);
    r.options = Options(70000);
    r.profile = Profile(90000);
    r.beforeImage = Bytes(40000, 5);
    r.image = HeaderImage(1000000);
    // The payload's reads start at the payload start: cut the image where they end.
    size_t firstCut = kSecondWindow - r.ImageAt() % kSecondWindow;
    nearMisses(r.image, firstCut < 40 ? firstCut + kSecondWindow : firstCut);
    std::string file = r.File();
    WriteProgram(file);

    std::string trace;
    EXPECT_TRUE(Extract(&trace));
    ExpectExtracted(r, false);
    EXPECT_EQ(Count(trace, "readCount : "), 1u);
    EXPECT_GT(Count(trace, "FLUF file: FLUF format not found in fluf file."), 3u);
}
