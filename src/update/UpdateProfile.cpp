/*
 * Reads the update profile from the release folder, or from the program folder when the release
 * has none, and walks its rows. ReadConfigText stops at the first row that matches a drive, while
 * GetTargetDrivesText turns every row of the maker's models into an HTML table row. Lines starting
 * with ';' and lines that are not whole text are skipped.
 */
#include "update/UpdateProfile.h"

#include "core/UpdaterInfo.h"
#include "update/ProfileFields.h"
#include "util/DebugTrace.h"
#include "util/Files.h"
#include "util/HtmlEscape.h"

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

namespace {

constexpr const char* kProfileName = "qelupdater.PRO";

// Nothing only when the file cannot be opened: an empty profile is still the profile.
std::optional<std::string> ReadProfileAt(const std::string& path) {
    long size = 0;
    std::unique_ptr<char, decltype(&std::free)> bytes(readFileToMemory(path.c_str(), &size),
                                                      &std::free);
    if (!bytes)
        return std::nullopt;
    return std::string(bytes.get(), static_cast<size_t>(size));
}

// The profile's text; empty when neither place has one.
std::string ReadProfile() {
    std::string path = g_UpdaterInfo.ReleaseFolder() + kProfileName;
    DebugTrace("CONFILG_FILE : %s\n", path.c_str());
    std::optional<std::string> text = ReadProfileAt(path);
    // Only a file that cannot be opened falls back to the program folder; an empty file in the
    // release folder is used as it is.
    if (!text)
        text = ReadProfileAt(g_UpdaterInfo.m_strExeFolder + kProfileName);
    return text.value_or("");
}

// Hands the fields of each profile row, in text order, to `visit` until it returns true.
// A line that is not whole text is no row: its head or tail could pass for a different row.
void VisitProfileRows(std::string_view text,
                      const std::function<bool(const std::vector<std::string>&)>& visit) {
    ProfileLine line;
    while (TakeProfileLine(text, line)) {
        if (!line.whole || line.text.starts_with(';'))
            continue;
        // A line with a lone double quote arrives as no fields, so both visitors see an empty
        // model and pass it over.
        if (visit(SplitProfileFields(line.text)))
            return;
    }
}

} // namespace

int ReadConfigText(std::string_view text, const std::string& model, const std::string& revision,
                   std::string& newRevision, std::string& imageName) {
    // Cleared first, so a miss leaves both empty whatever the caller passed in.
    newRevision.clear();
    imageName.clear();
    int found = 0;
    VisitProfileRows(text, [&](const std::vector<std::string>& fields) {
        const std::string& rowModel = ProfileField(fields, 1);
        const std::string& from = ProfileField(fields, 2);
        const std::string& to = ProfileField(fields, 3);
        if (rowModel.empty() || rowModel != model)
            return false;
        // An empty start revision matches any revision. For a row M,1.0,1.2,a.bin, a drive M at
        // 1.0, or already at 1.2, matches and gets 1.2 and a.bin; a drive M at 1.1 does not match.
        if (!from.empty() && revision != from && revision != to)
            return false;
        newRevision = to;
        imageName = ProfileField(fields, 4);
        DebugTrace("FOUND : %s - %s - %s - %s\n", rowModel.c_str(), from.c_str(), to.c_str(),
                   imageName.c_str());
        found = 1;
        // True ends the walk, so the first matching row in text order wins.
        return true;
    });
    return found;
}

int ReadConfigFile(const std::string& model, const std::string& revision, std::string& newRevision,
                   std::string& imageName) {
    DebugTrace("ReadConfigFile(%s, %s)\n", model.c_str(), revision.c_str());
    int found = ReadConfigText(ReadProfile(), model, revision, newRevision, imageName);
    DebugTrace("ReadConfigFile ret = %d\n", found);
    return found;
}

std::string GetTargetDrivesText(std::string_view text) {
    std::string rows;
    VisitProfileRows(text, [&](const std::vector<std::string>& fields) {
        const std::string& model = ProfileField(fields, 1);
        const std::string& from = ProfileField(fields, 2);
        if (model.find("Qelvari") != std::string::npos)
            rows += "<tr><td class='tableModel'>" + HtmlEscape(model) +
                    "</td><td class='tableCurrentFW'>" +
                    (from.empty() ? std::string("<ALL_FW_TITLE/>") : HtmlEscape(from)) +
                    "</td></tr>";
        // False keeps the walk going, so every row is listed.
        return false;
    });
    return rows;
}

std::string GetTargetDrives() {
    std::string rows = GetTargetDrivesText(ReadProfile());
    DebugTrace("GetTargetDrives ret = %s\n", rows.c_str());
    return rows;
}
