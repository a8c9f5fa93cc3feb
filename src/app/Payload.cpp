#include "app/Payload.h"

#include "app/MarkerSearch.h"
#include "core/PayloadMarkers.h"
#include "core/UpdaterInfo.h"
#include "util/DebugTrace.h"
#include "win/files.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>

using namespace payload;

// A marker cut by a read must fit whole in the bytes that the next window carries over.
static_assert(std::max({kOptionMarker.size(), kNoFwCheckMarker.size(), kProfileMarker.size(),
                        kStartMarker.size(), kImageHeader.size(), kEndMarker.size()}) <=
              MarkerWindow::kOverlap);

namespace {

constexpr const char* kModule = "Payload";

struct Markers {
    std::string option = kMaskedOption.Text();
    std::string noFwCheck = kMaskedNoFwCheck.Text();
    std::string profile = kMaskedProfile.Text();
    std::string start = kMaskedStart.Text();
    std::string imageHeader = kMaskedImageHeader.Text();
    std::string end = kMaskedEnd.Text();
};

// An output file of the extraction. One that cannot be created or written swallows its bytes:
// the later readers of the file report what is missing.
class OutputFile {
  public:
    explicit OutputFile(const std::string& path) : m_path(path), m_file(win::fopen(path, "wb")) {
        if (!m_file)
            DebugTrace("%s--extractDataFiles: cannot create %s (error %u)\n", kModule, path.c_str(),
                       win::GetLastError());
    }
    ~OutputFile() { Close(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    void Write(std::string_view bytes) {
        if (!m_file || bytes.empty())
            return;
        if (win::fwrite(bytes.data(), 1, bytes.size(), m_file) != bytes.size()) {
            DebugTrace("%s--extractDataFiles: cannot write %s\n", kModule, m_path.c_str());
            Close();
        }
    }

    void Close() {
        if (m_file && win::fclose(m_file) != 0)
            DebugTrace("%s--extractDataFiles: cannot write %s\n", kModule, m_path.c_str());
        m_file = nullptr;
    }

  private:
    std::string m_path;
    win::FILE* m_file;
};

// File offset of the last option marker in the file: the program's own data may hold the text
// too, and the appended payload comes after all of it. -1 when there is none.
int64_t FindPayloadStart(MarkerWindow& window, const std::string& exePath, const Markers& m) {
    win::FILE* file = win::fopen(exePath, "rb");
    if (!file) {
        DebugTrace("%s--extractDataFiles: cannot open %s (error %u)\n", kModule, exePath.c_str(),
                   win::GetLastError());
        return -1;
    }
    window.Start(file, 0);
    int64_t start = -1;
    while (window.Read() > 0) {
        std::string_view rest = window.Rest();
        for (long hit = FindMarker(rest, m.option, window.FreshFrom(m.option.size())); hit >= 0;
             hit = FindMarker(rest, m.option, static_cast<size_t>(hit) + 1)) {
            start = window.Offset(static_cast<size_t>(hit));
            DebugTrace("readCount : %ld\n", static_cast<long>(window.Offset(rest.size())));
        }
        window.Take(window.Settled());
    }
    win::fclose(file);
    return start;
}

// Streams from the cursor to the next `marker`, writing the bytes before it to `out`, and calls
// `onWindow(searched, found)` for each window searched. True with the cursor on the marker; false
// at the end of the file, with the last unconsumed bytes left for the caller.
template <class OnWindow>
bool CopyToMarker(MarkerWindow& window, std::string_view marker, OutputFile& out,
                  OnWindow onWindow) {
    for (;;) {
        std::string_view rest = window.Rest();
        long hit = FindMarker(rest, marker);
        if (hit >= 0) {
            onWindow(rest.substr(0, static_cast<size_t>(hit)), true);
            out.Write(window.Take(static_cast<size_t>(hit)));
            return true;
        }
        onWindow(rest, false);
        out.Write(window.Take(window.Settled()));
        if (window.Read() == 0)
            return false;
    }
}

void IgnoreWindow(std::string_view, bool) {}

// Option section: from the payload start up to the profile marker. Only the option section's own
// bytes may switch the header check off, never the profile or image that share its window.
bool ExtractOptions(MarkerWindow& window, const std::string& folder, const Markers& m) {
    std::string path = folder + "QelUpdater.cfg";
    DebugTrace("CFG : %s\n", path.c_str());
    OutputFile cfg(path);
    window.Read();
    bool found = CopyToMarker(window, m.profile, cfg, [&m](std::string_view searched, bool) {
        if (FindMarker(searched, m.noFwCheck) >= 0)
            g_UpdaterInfo.m_bNoFwCheck = 1;
    });
    if (!found) {
        cfg.Write(window.Take(window.Rest().size()));
        DebugTrace("%s--extractDataFiles: no profile marker\n", kModule);
        return false;
    }
    DebugTrace("%s--extractDataFiles: profile at %lld\n", kModule,
               static_cast<long long>(window.Offset(0)));
    return true;
}

// Profile section: from the profile marker to the image start, which is right after the start
// marker for a raw image and at the image's own header otherwise.
bool ExtractProfile(MarkerWindow& window, const std::string& folder, const Markers& m) {
    std::string path = folder + "qelupdater.PRO";
    DebugTrace("Pro : %s\n", path.c_str());
    OutputFile pro(path);
    bool raw = g_UpdaterInfo.m_bNoFwCheck != 0;
    bool found =
        CopyToMarker(window, raw ? m.start : m.imageHeader, pro, [raw](std::string_view, bool hit) {
            if (!raw && !hit)
                DebugTrace("FLUF file: FLUF format not found in fluf file.");
        });
    if (!found) {
        DebugTrace("FLUF file: readSize is negative.");
        pro.Write(window.Take(window.Rest().size()));
        DebugTrace("Fluf file not found.");
        return false;
    }
    if (raw)
        pro.Write(window.Take(m.start.size()));
    DebugTrace("%s--extractDataFiles: image at %lld\n", kModule,
               static_cast<long long>(window.Offset(0)));
    return true;
}

// Image: up to the end marker. Without one, the bytes still held at the end of the file (at most
// the last 32) are not part of the image.
void ExtractImage(MarkerWindow& window, const std::string& folder, const Markers& m) {
    std::string path = folder + "\\update.flu";
    DebugTrace("FLUF : %s\n", path.c_str());
    OutputFile flu(path);
    if (CopyToMarker(window, m.end, flu, IgnoreWindow))
        DebugTrace("%s--extractDataFiles: image end at %lld\n", kModule,
                   static_cast<long long>(window.Offset(0)));
    else
        DebugTrace("%s--extractDataFiles: no end marker\n", kModule);
}

} // namespace

bool extractDataFiles() {
    const std::string& exePath = g_UpdaterInfo.m_strExePath;
    DebugTrace("extractDataFiles()\n");
    DebugTrace("EXE : %s\n", exePath.c_str());
    const Markers markers;
    // One buffer for both passes over the file.
    MarkerWindow window;
    int64_t start = FindPayloadStart(window, exePath, markers);
    if (start < 0)
        return false;
    win::FILE* file = win::fopen(exePath, "rb");
    if (!file)
        return false;
    if (win::fseek(file, start, SEEK_SET) != 0) {
        win::fclose(file);
        return false;
    }
    window.Start(file, start);
    const std::string& folder = g_UpdaterInfo.m_strTmpPath;
    bool ok = ExtractOptions(window, folder, markers) && ExtractProfile(window, folder, markers);
    if (ok)
        ExtractImage(window, folder, markers);
    win::fclose(file);
    return ok;
}
