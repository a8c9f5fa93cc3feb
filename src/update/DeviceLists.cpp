/*
 * Parses the server's index and property XML with tinyxml2, and reads their files from disk with a
 * size bound. ReadDevicesListaText turns an index into property-file URLs for a model, and
 * ReadDeviceListaText fills a FirmwareUpdate from one property file, with defaults for missing
 * elements. Both parsers share Root, which logs parse errors.
 */
#include "update/DeviceLists.h"

#include "update/FirmwareUpdate.h"
#include "util/DebugTrace.h"
#include "win/files.h"

#include <algorithm>
#include <cctype>
#include <tinyxml2.h>

namespace {

constexpr const char* kModule = "FirmwareUpdate";

// A missing element and an element without text both give an empty string, so callers only test
// for emptiness.
std::string TextOf(const tinyxml2::XMLElement* element) {
    const char* text = element ? element->GetText() : nullptr;
    return text ? text : "";
}

// The root element `name` of a parsed text; null for a text that is no well-formed document.
const tinyxml2::XMLElement* Root(tinyxml2::XMLDocument& doc, std::string_view xml,
                                 const char* name) {
    if (doc.Parse(xml.data(), xml.size()) != tinyxml2::XML_SUCCESS) {
        DebugTrace("%s--ReadDeviceList: %s\n", kModule, doc.ErrorStr());
        return nullptr;
    }
    // A well-formed document with another root name also gives null.
    return doc.FirstChildElement(name);
}

} // namespace

bool EqualsNoCase(const std::string& a, const std::string& b) {
    // The four-iterator form compares lengths too: "abc" and "ABC" match, "abc" and "abcd" do not.
    // Characters pass through unsigned char so tolower never gets a negative value.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) == std::tolower(y);
    });
}

bool ReadDevicesListaText(std::string_view xml, const std::string& model,
                          std::vector<std::string>& urls) {
    tinyxml2::XMLDocument doc;
    const tinyxml2::XMLElement* root = Root(doc, xml, "lista_devices");
    if (!root)
        return false;
    for (auto* device = root->FirstChildElement("lista_device"); device;
         device = device->NextSiblingElement("lista_device")) {
        const char* family = device->Attribute("model");
        // An empty attribute is skipped because a find of "" succeeds on any model.
        if (!family || !*family || model.find(family) == std::string::npos)
            continue;
        for (auto* url = device->FirstChildElement("url"); url;
             url = url->NextSiblingElement("url"))
            if (std::string text = TextOf(url); !text.empty())
                urls.push_back(text);
    }
    // True even when no device matched; urls is appended to, never cleared here.
    return true;
}

int ReadDeviceListaText(std::string_view xml, const std::string& model, const std::string& file,
                        FirmwareUpdate& update) {
    tinyxml2::XMLDocument doc;
    const tinyxml2::XMLElement* root = Root(doc, xml, "ffu");
    if (!root) {
        DebugTrace("%s--ParseDeviceLista: FAILED : no root element (%s)\n", kModule, file.c_str());
        return 0;
    }
    bool applies = false;
    // m_strModel ends as the last model element's text, while one case-insensitive match among any
    // of them is enough to apply.
    for (auto* m = root->FirstChildElement("model"); m; m = m->NextSiblingElement("model")) {
        update.m_strModel = TextOf(m);
        applies = applies || EqualsNoCase(update.m_strModel, model);
    }
    if (!applies) {
        DebugTrace("%s--ParseDeviceLista: FAILED on %s\n", kModule, "model");
        return 0;
    }
    if (const tinyxml2::XMLElement* version = root->FirstChildElement("fwversion")) {
        // An empty version rejects the file and leaves the profile's revision in place.
        if (TextOf(version).empty()) {
            DebugTrace("%s--ParseDeviceLista: FAILED on %s\n", kModule, "fwversion");
            return 0;
        }
        update.m_strNewFwVersion = TextOf(version);
    }
    DebugTrace("%s--ParseDeviceLista: VERSION= %s\n", kModule, update.m_strNewFwVersion.c_str());
    update.fwMode = TextOf(root->FirstChildElement("fwMode"));
    if (update.fwMode.empty())
        update.fwMode = "mode7";
    update.m_strBzImage = TextOf(root->FirstChildElement("bzimage"));
    if (update.m_strBzImage.empty())
        update.m_strBzImage = "bzImage";
    update.m_strIsoFile = TextOf(root->FirstChildElement("isofile"));
    // The default name uses the last model text and the version now held.
    if (update.m_strIsoFile.empty())
        update.m_strIsoFile =
            FirmwareUpdate::DefaultIsoFile(update.m_strModel, update.m_strNewFwVersion);
    update.m_strFwFile = TextOf(root->FirstChildElement("fwfile"));
    update.m_arrDependencyModels.clear();
    update.m_arrDependencyRevisions.clear();
    // Each dependency pushes to both vectors, with a missing attribute as "", so index d of one
    // pairs with index d of the other.
    for (auto* d = root->FirstChildElement("dependency"); d;
         d = d->NextSiblingElement("dependency")) {
        const char* dependencyModel = d->Attribute("model");
        update.m_arrDependencyModels.push_back(dependencyModel ? dependencyModel : "");
        update.m_arrDependencyRevisions.push_back(TextOf(d));
    }
    return 1;
}

bool ReadDeviceListFile(const std::string& path, std::string& text) {
    text.clear();
    win::FILE* file = win::fopen(path, "rb");
    if (!file)
        return false;
    char block[16384];
    size_t got = 0;
    // The size is checked before each append, so reading stops at most one block past the bound;
    // e.g. a file of exactly kMaxDeviceListBytes passes, and one byte more fails below.
    while ((got = win::fread(block, 1, sizeof block, file)) > 0 &&
           text.size() <= static_cast<size_t>(kMaxDeviceListBytes))
        text.append(block, got);
    win::fclose(file);
    if (text.size() > static_cast<size_t>(kMaxDeviceListBytes)) {
        DebugTrace("%s--ReadDeviceList: '%s' is larger than %ld bytes\n", kModule, path.c_str(),
                   kMaxDeviceListBytes);
        text.clear();
        return false;
    }
    return true;
}
