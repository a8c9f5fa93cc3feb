/*
 * Reads the page templates from the module's HTML resources into the UpdaterInfo fields that
 * kTemplates names, one pointer-to-member per resource id. In debug mode it also reads the page
 * copy and hands it to the snapshot.
 */
#include "ui/Templates.h"

#include "core/UpdaterInfo.h"
#include "ui/DebugSnapshot.h"
#include "util/DebugTrace.h"
#include "win/modules.h"

namespace {

// Maps a resource id to the UpdaterInfo string it fills, so that one loop loads every template.
struct TemplateField {
    int id;
    std::string UpdaterInfo::*field;
};

constexpr TemplateField kTemplates[] = {
    {149, &UpdaterInfo::m_strHtmlHeader},
    {151, &UpdaterInfo::m_strHtmlMenu},
    {160, &UpdaterInfo::m_strHtmlFooter},
    {162, &UpdaterInfo::m_strHtmlButtons},
    {164, &UpdaterInfo::m_strHtmlEula},
    {167, &UpdaterInfo::m_strHtmlDevices},
    {168, &UpdaterInfo::m_strHtmlCulture},
    {169, &UpdaterInfo::m_strHtmlMessage},
    {172, &UpdaterInfo::m_strHtmlReboot},
    {173, &UpdaterInfo::m_strHtmlHome},
    {237, &UpdaterInfo::m_strHtmlAbout},
    {261, &UpdaterInfo::m_strHtmlFirmwareUpdate},
    {262, &UpdaterInfo::m_strHtmlFirmwareDownload},
    {268, &UpdaterInfo::m_strHtmlMessageSmall},
    {269, &UpdaterInfo::m_strHtmlMessageMiddle},
    {270, &UpdaterInfo::m_strHtmlMessageLarge},
};
// Resource id of the page copy, read only in debug mode.
constexpr int kPageCopy = 163;

// The resource is not zero-terminated: its size says where it ends.
std::string LoadTemplate(win::HMODULE module, int id) {
    win::HRSRC resource = win::FindResourceA(module, id, win::RT_HTML);
    // Each step runs only if the one before it succeeded; any failure traces the id and yields an
    // empty template.
    win::HGLOBAL loaded = resource ? win::LoadResource(module, resource) : nullptr;
    const void* data = loaded ? win::LockResource(loaded) : nullptr;
    if (!data) {
        DebugTrace("%s--LoadTemplates: no template %d\n", "Templates", id);
        return "";
    }
    return std::string(static_cast<const char*>(data), win::SizeofResource(module, resource));
}

} // namespace

void LoadTemplates(DebugSnapshot& snapshot, win::HMODULE module) {
    UpdaterInfo& info = g_UpdaterInfo;
    for (const TemplateField& t : kTemplates)
        info.*t.field = LoadTemplate(module, t.id);
    // Cleared first, so that outside debug mode the page copy is empty even on a second load.
    info.m_strHtmlMain.clear();
    if (IsDebugMode()) {
        info.m_strHtmlMain = LoadTemplate(module, kPageCopy);
        snapshot.Load(info.m_strHtmlMain);
    }
}
