/*
 * Supplies the builder tests' common ground: each test starts from cleared global updater state,
 * small templates wrapping each tag in "{name:...:name}", and the English culture texts, then sets
 * drives and release files as it needs. SetUp clears g_UpdaterInfo, points the temp path at kTmp,
 * installs every template from kTemplates and loads the culture; TearDown clears again and turns
 * debug mode off. Part cuts out what a builder put between one template's markers, while Expected
 * and the button helpers build the markup the tests compare against.
 */
#include "builders_fixture.h"

#include "util/DebugTrace.h"

#include <cstring>

namespace buildertest {

namespace {

// A pointer to a string member of UpdaterInfo, so one table drives both the installing in SetUp
// and the clearing in ClearState.
struct FixtureTemplate {
    std::string UpdaterInfo::*field;
    const char* text;
};

// The markers around each tag let a test read one part of a page alone and see a tag that was left
// unfilled.
const FixtureTemplate kTemplates[] = {
    {&UpdaterInfo::m_strHtmlHeader,
     "<div class=\"headerButton\"><BACK_BUTTON_TAG/></div><div class=\"headerImage\"><IMAGE_TAG/>"
     "</div><div class=\"headerTitle\"><TITLE_TAG/></div>"},
    {&UpdaterInfo::m_strHtmlMenu,
     "<div class=\"menuWrap\"><div class=\"menu\"><ul><li><a href=\"#\"><TAG_MENU_TITLE/></a>"
     "<div class=\"lastMenu\"><ul><TAG_MENU_ITEMS/></ul></div></li></ul></div></div>"},
    {&UpdaterInfo::m_strHtmlFooter, "<DEVICE_NAME_TAG/><!-- <p>footer</p> -->"},
    {&UpdaterInfo::m_strHtmlEula,
     "<iframe src=\"IMG/<TAG_EULA_HTML/>\"></iframe>{accept:<TAG_ACCEPT_BUTTON/>:accept}"
     "{cancel:<TAG_CANCEL_BUTTON/>:cancel}"},
    {&UpdaterInfo::m_strHtmlDevices,
     "<table width=\"240\"><tr><td class=\"selectDrive\"><SELECT_DRIVE_TITLE/></td><td><img "
     "title=\"<TOOLTIP_REFRESH/>\"/></td></tr><DEVICES_TAG/></table>"},
    {&UpdaterInfo::m_strHtmlCulture,
     "{title:<CULTURE_TITLE/>:title}<form name=\"myCulture\"><table "
     "class=\"cultureTop\">{cells:<CULTURE_RADIO_BUTTONS/>:cells}</table></form>"
     "{ok:<OK_BUTTON/>:ok}"},
    {&UpdaterInfo::m_strHtmlMessage,
     "{t1:<TAG_MESSAGE_TEXT1/>:t1}{t2:<TAG_MESSAGE_TEXT2/>:t2}{t3:<TAG_MESSAGE_TEXT3/>:t3}"
     "{img:<TAG_ERROR_IMG/>:img}{e1:<TAG_ERROR_TEXT1/>:e1}{e2:<TAG_ERROR_TEXT2/>:e2}"
     "{ok:<TAG_BUTTON_OK/>:ok}{cancel:<TAG_BUTTON_CANCEL/>:cancel}"},
    {&UpdaterInfo::m_strHtmlMessageSmall, "{small:<TAG_MESSAGE_TEXT1/>:small}"},
    {&UpdaterInfo::m_strHtmlAbout,
     "{sub:<ABOUT_SUB_TITLE/>:sub}{app:<ABOUT_APPLICATION/>:app}{ver:<ABOUT_VER/>:ver}"
     "{legal:<ABOUT_LEGAL/>:legal}{copy:<COPYRIGHT/>:copy}{terms:<ABOUT_TERMS/>:terms}"
     "{tpt:<THIRD_PARTY_TITLE/>:tpt}<iframe src=\"IMG/<TAG_THIRD_PARTY_HTML/>\"></iframe>"
     "{guide:<GUIDE_CHECK_FOR_UPDATE/>:guide}"},
    {&UpdaterInfo::m_strHtmlFirmwareUpdate,
     "{none:<TAG_NO_DRIVE_SUMMARY/>:none}<table>{rows:<TAG_DRIVE_SUMMARY/>:rows}"
     "{desc:<TAG_DESCRIPTION_HTML/>:desc}</table>{ffu:<TAG_FFU_DESC/>:ffu}"
     "{protected:<TAG_PROTECTED_SSD_DESC/>:protected}{button:<TAG_BUTTON/>:button}"
     "{check:<TAG_FIRMWARE_UPDATE_STRING/>:check}"},
};

// Zeroes every device record, not just those a test used, so no drive from an earlier test stays
// visible.
void ClearState() {
    UpdaterInfo& info = g_UpdaterInfo;
    for (CDevice& device : info.m_arrDevices) {
        std::memset(&device.m_rec, 0, sizeof device.m_rec);
        device.m_firmware_update.m_strNewFwVersion.clear();
        device.m_firmware_update.m_strModel.clear();
        // -1 matches Drive's default isNew, the verdict for a drive that has not been checked.
        device.m_firmware_update.m_bIsNew = -1;
    }
    info.m_iTotalDevices = 0;
    info.m_iUpdatableDevices = 0;
    info.m_iDeviceSelected = 0;
    info.m_Message_Type = 0;
    info.launch_type = LAUNCH_NORMAL;
    info.m_wCultureId = 0;
    info.m_strMainUrl = kVendorServer;
    info.m_strPendingBootCommand.clear();
    info.m_strCapacityText.clear();
    info.m_strTmpPath.clear();
    info.m_strExeFolder.clear();
    for (const FixtureTemplate& t : kTemplates)
        (info.*t.field).clear();
}

// Zero-fills the field and copies at most N-1 bytes, so the text always ends in a zero; with N =
// 4, "ABCDE" leaves "ABC".
template <size_t N> void SetText(char (&field)[N], const std::string& text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

std::string Button(const char* cls, const std::string& action, const std::string& caption) {
    return "<a class=\"" + std::string(cls) + "\" " + action + ">" + caption + "</a>";
}

} // namespace

// Finds the first opening marker, then the closing marker after it; if either is absent the result
// is "missing". For "{a:xy:a}" and name "a", start is 3, end 5, giving "xy".
std::string Part(const std::string& text, const std::string& name) {
    std::string open = "{" + name + ":", close = ":" + name + "}";
    size_t start = text.find(open);
    size_t end = start == std::string::npos ? start : text.find(close, start);
    if (end == std::string::npos)
        return "missing";
    start += open.size();
    return text.substr(start, end - start);
}

// t3 and img always keep their tags; every other tag is replaced only where the layout holds a
// value, which may be "".
std::string Expected(const Layout& l) {
    auto tag = [](const std::optional<std::string>& v, const char* t) { return v.value_or(t); };
    return "{t1:" + tag(l.t1, "<TAG_MESSAGE_TEXT1/>") +
           ":t1}{t2:" + tag(l.t2, "<TAG_MESSAGE_TEXT2/>") +
           ":t2}{t3:<TAG_MESSAGE_TEXT3/>:t3}{img:<TAG_ERROR_IMG/>:img}{e1:" +
           tag(l.e1, "<TAG_ERROR_TEXT1/>") + ":e1}{e2:" + tag(l.e2, "<TAG_ERROR_TEXT2/>") +
           ":e2}{ok:" + tag(l.ok, "<TAG_BUTTON_OK/>") +
           ":ok}{cancel:" + tag(l.cancel, "<TAG_BUTTON_CANCEL/>") + ":cancel}";
}

std::string Green(const std::string& action, const std::string& caption) {
    return Button("flatButtonG", action, caption);
}
std::string Red(const std::string& action, const std::string& caption) {
    return Button("flatButtonR", action, caption);
}
std::string Disabled(const std::string& caption) {
    return "<a class=\"flatButtonDisable\">" + caption + "</a>";
}

void BuilderTest::SetUp() {
    ClearState();
    UpdaterInfo& info = g_UpdaterInfo;
    info.m_strTmpPath = kTmp;
    info.m_strExeFolder = "C:\\prog\\";
    for (const FixtureTemplate& t : kTemplates)
        info.*t.field = t.text;
    // English, as every start begins.
    info.m_hResourceModule = nullptr;
    info.m_culture = Culture();
    info.m_culture.BuildCultureTable();
    info.m_culture.LoadCultureLabels();
    info.m_culture.LoadCultureTexts();
    ASSERT_EQ(info.m_culture.m_strSelectDrive, "Select Drive:");
}

void BuilderTest::TearDown() {
    ClearState();
    SetDebugMode(false);
}

// Fills records from index 0 upward; records past drives.size() stay as they were, while the
// counts cover only `drives`.
void BuilderTest::SetDrives(const std::vector<Drive>& drives, int selected) {
    int listed = 0;
    for (size_t i = 0; i < drives.size(); ++i) {
        const Drive& d = drives[i];
        CDevice& device = g_UpdaterInfo.m_arrDevices[i];
        SetText(device.m_rec.model, d.model);
        SetText(device.m_rec.serial, d.serial);
        SetText(device.m_rec.revision, d.revision);
        device.m_rec.sectors = d.sectors;
        device.m_rec.supported = d.listed ? 1 : 0;
        device.m_rec.updateFlags = d.inSystemUpdate ? UPDATE_FLAG_IN_SYSTEM : 0;
        device.m_rec.enabledFeatures = d.password ? FEATURE_SECURITY : 0;
        device.m_firmware_update.m_strReleaseFwVersion = d.newFwVersion;
        // A server version, when given, becomes the new version; otherwise the release version is
        // used for both.
        device.m_firmware_update.m_strNewFwVersion =
            d.serverFwVersion.empty() ? d.newFwVersion : d.serverFwVersion;
        device.m_firmware_update.m_strModel = d.propertyModel;
        device.m_firmware_update.m_bIsNew = d.isNew;
        listed += d.listed ? 1 : 0;
    }
    g_UpdaterInfo.m_iTotalDevices = static_cast<int>(drives.size());
    g_UpdaterInfo.m_iUpdatableDevices = listed;
    g_UpdaterInfo.m_iDeviceSelected = selected;
}

void BuilderTest::WriteReleaseFile(const std::string& name, const std::string& content) {
    // The file goes to kTmp + name as mapped onto the host by the test machine.
    qzutest::WriteHostFile(machine.Host(kTmp + name), content);
}

} // namespace buildertest
