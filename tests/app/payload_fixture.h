#pragma once
// A program file with a release appended, in a temporary machine, and the files that the
// extraction writes from it.
#include "app/Payload.h"
#include "core/PayloadMarkers.h"
#include "core/UpdaterInfo.h"
#include "support/TestMachine.h"
#include "util/DebugTrace.h"

#include <cstdint>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace payloadtest {

inline constexpr size_t kWindow = 32800;
inline constexpr size_t kOverlap = 32;
/// Where the second window of a stream starts, counted from the stream's first byte.
inline constexpr size_t kSecondWindow = kWindow - kOverlap;

/// Deterministic bytes of every value, CR, LF and zeros included, that hold no marker.
inline std::string Bytes(size_t size, uint32_t seed = 1) {
    std::string out(size, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (auto& c : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x >> 24);
    }
    return out;
}

/// An option section of `size` bytes: the option marker line and a comment padding it.
inline std::string Options(size_t size, std::string_view extraLine = "") {
    std::string head = std::string(payload::kOptionMarker) + "\r\n";
    std::string tail = extraLine.empty() ? "" : std::string(extraLine) + "\r\n";
    return head + ";" + std::string(size - head.size() - tail.size() - 3, 'o') + "\r\n" + tail;
}

/// A profile section of at least `size` bytes: the marker line, one row, a comment padding it.
inline std::string Profile(size_t size = 200) {
    std::string text = std::string(payload::kProfileMarker) + "\r\n" +
                       "\"Qelvari QX500 256GB\",\"R0100000\",\"R0200000\",\"R0200000.flu\","
                       "\"qelupdater.exe\",\"\",\"S\",\"QELVARI\"\r\n";
    if (text.size() + 3 < size)
        text += ";" + std::string(size - text.size() - 3, 'p') + "\r\n";
    return text;
}

/// A firmware image that starts with its header.
inline std::string HeaderImage(size_t size = 5000) {
    std::string head = std::string(payload::kImageHeader) + " 1\r\n\r\n";
    return head + Bytes(size - head.size(), 7);
}

/// The parts of a program file with a release appended.
struct Release {
    std::string program = Bytes(4096, 3);
    std::string options = Options(120);
    std::string profile = Profile();
    std::string beforeImage; ///< bytes between the start marker and the image
    std::string image = HeaderImage();
    bool endMarker = true;

    std::string File() const {
        std::string file =
            program + options + profile + std::string(payload::kStartMarker) + beforeImage + image;
        if (endMarker)
            file += payload::kEndMarker;
        file.append((payload::kAlignment - file.size() % payload::kAlignment) % payload::kAlignment,
                    '\0');
        return file;
    }
    /// Offset of the profile marker from the payload start.
    size_t ProfileAt() const { return options.size(); }
    size_t StartAt() const { return ProfileAt() + profile.size(); }
    size_t ImageAt() const { return StartAt() + payload::kStartMarker.size() + beforeImage.size(); }
    size_t EndAt() const { return ImageAt() + image.size(); }
};

/// Byte-exact comparison that reports sizes and the first difference instead of the bytes.
inline ::testing::AssertionResult SameBytes(const std::string& actual,
                                            const std::string& expected) {
    if (actual == expected)
        return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
        ++at;
    return ::testing::AssertionFailure() << actual.size() << " bytes, expected " << expected.size()
                                         << ", first difference at " << at;
}

/// A test machine with the program at C:\rel\prog.exe and the work folder
/// C:\Temp\QelvariZODUrizavu\.
class PayloadTest : public ::testing::Test {
  protected:
    qzutest::TestMachine machine;
    const std::string exe = "C:\\rel\\prog.exe";
    const std::string work = "C:\\Temp\\QelvariZODUrizavu\\";

    PayloadTest() {
        std::filesystem::create_directories(machine.Host("C:\\rel"));
        std::filesystem::create_directories(machine.Host(work));
        g_UpdaterInfo.m_strExePath = exe;
        g_UpdaterInfo.m_strTmpPath = work;
        g_UpdaterInfo.m_bNoFwCheck = 0;
    }
    ~PayloadTest() override { SetDebugMode(false); }

    std::string WorkFile(const std::string& name) const { return machine.Host(work + name); }
    std::string Read(const std::string& name) const {
        return qzutest::ReadHostFile(WorkFile(name));
    }
    bool Exists(const std::string& name) const { return qzutest::HostExists(WorkFile(name)); }

    void WriteProgram(const std::string& bytes) {
        qzutest::WriteHostFile(machine.Host(exe), bytes);
    }

    /// Runs the extraction with the trace on; `trace` receives what it logged.
    bool Extract(std::string* trace = nullptr) {
        SetDebugMode(true);
        ::testing::internal::CaptureStderr();
        bool ok = extractDataFiles();
        std::string logged = ::testing::internal::GetCapturedStderr();
        SetDebugMode(false);
        if (trace)
            *trace = logged;
        return ok;
    }

    /// Expects the three files of a release extracted whole, for a raw image (taken from the
    /// start marker on) or one found by its header.
    void ExpectExtracted(const Release& r, bool raw) const {
        std::string start(payload::kStartMarker);
        EXPECT_TRUE(SameBytes(Read("QelUpdater.cfg"), r.options));
        EXPECT_TRUE(
            SameBytes(Read("qelupdater.PRO"), r.profile + start + (raw ? "" : r.beforeImage)));
        EXPECT_TRUE(SameBytes(Read("update.flu"), raw ? r.beforeImage + r.image : r.image));
    }
};

/// Number of times `text` occurs in `haystack`.
inline size_t Count(const std::string& haystack, std::string_view text) {
    size_t n = 0;
    for (size_t at = haystack.find(text); at != std::string::npos; at = haystack.find(text, at + 1))
        ++n;
    return n;
}

} // namespace payloadtest
