#include "update/UpdateProfile.h"

#include "core/UpdaterInfo.h"
#include "update/ProfileFields.h"
#include "util/DebugTrace.h"
#include "win/files.h"

#include <functional>

namespace {

constexpr const char* kProfileName = "qelupdater.PRO";

win::FILE* OpenProfile() {
    std::string path = g_UpdaterInfo.ReleaseFolder() + kProfileName;
    DebugTrace("CONFILG_FILE : %s\n", path.c_str());
    win::FILE* file = win::fopen(path, "rt");
    if (!file)
        file = win::fopen(g_UpdaterInfo.m_strExeFolder + kProfileName, "rt");
    return file;
}

// Hands the fields of each profile row, in file order, to `visit` until it returns true.
// A line that is not whole text is no row: its head or tail could pass for a different row.
void VisitProfileRows(const std::function<bool(const std::vector<std::string>&)>& visit) {
    win::FILE* file = OpenProfile();
    if (!file)
        return;
    ProfileLine line;
    while (ReadProfileLine(file, line)) {
        if (!line.whole || line.text.starts_with(';'))
            continue;
        if (visit(SplitProfileFields(line.text)))
            break;
    }
    win::fclose(file);
}

} // namespace

int ReadConfigFile(const std::string& model, const std::string& revision, std::string& newRevision,
                   std::string& imageName) {
    DebugTrace("ReadConfigFile(%s, %s)\n", model.c_str(), revision.c_str());
    newRevision.clear();
    imageName.clear();
    int found = 0;
    VisitProfileRows([&](const std::vector<std::string>& fields) {
        const std::string& rowModel = ProfileField(fields, 1);
        const std::string& from = ProfileField(fields, 2);
        const std::string& to = ProfileField(fields, 3);
        if (rowModel.empty() || rowModel != model)
            return false;
        if (!from.empty() && revision != from && revision != to)
            return false;
        newRevision = to;
        imageName = ProfileField(fields, 4);
        DebugTrace("FOUND : %s - %s - %s - %s\n", rowModel.c_str(), from.c_str(), to.c_str(),
                   imageName.c_str());
        found = 1;
        return true;
    });
    DebugTrace("ReadConfigFile ret = %d\n", found);
    return found;
}

std::string GetTargetDrives() {
    std::string rows;
    VisitProfileRows([&](const std::vector<std::string>& fields) {
        const std::string& model = ProfileField(fields, 1);
        const std::string& from = ProfileField(fields, 2);
        if (model.find("Qelvari") != std::string::npos)
            rows += "<tr><td class='tableModel'>" + model + "</td><td class='tableCurrentFW'>" +
                    (from.empty() ? std::string("<ALL_FW_TITLE/>") : from) + "</td></tr>";
        return false;
    });
    DebugTrace("GetTargetDrives ret = %s\n", rows.c_str());
    return rows;
}
