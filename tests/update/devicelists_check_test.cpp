// CheckUpdate against a real HTTPS server that stands for the vendor server: which property
// files are fetched, which one wins, the verdict, the trace, cancelling, and a broken index.
#include "core/UpdaterInfo.h"
#include "engine/Inventory.h"
#include "net/HttpTransfer.h"
#include "support/LocalServer.h"
#include "update/DeviceLists.h"
#include "update/ListDownloads.h"
#include "util/DebugTrace.h"
#include "win/files.h"

#include <atomic>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>

namespace {

// The work folder the fixture sets as m_strTmpPath; WorkFile maps names inside it to host paths.
constexpr const char* kWork = "C:\\Temp\\QelvariZODUrizavu\\";
// The index path the check requests, relative to the main URL's root.
constexpr const char* kIndexPath = "/QelvariZODUrizavu/config/devices/lista_devices.xml";
// Written into drive 0's record by the fixture. A property file matches only when it names this
// model and its dependency is on family "QX100" at this revision.
constexpr const char* kModel = "Qelvari QX100 128GB";
constexpr const char* kRevision = "R0100000";

// A property file for the drive's model offering R0300000 to drives of `dependencyModel` at
// `dependencyRevision`.
std::string PropertyFile(const std::string& dependencyModel, const std::string& dependencyRevision,
                         const std::string& fwversion = "<fwversion>R0300000</fwversion>") {
    // For example, PropertyFile("QX100", kRevision) gives "<ffu><model>Qelvari QX100
    // 128GB</model><fwversion>R0300000</fwversion><dependency
    // model=\"QX100\">R0100000</dependency></ffu>".
    return "<ffu><model>" + std::string(kModel) + "</model>" + fwversion + "<dependency model=\"" +
           dependencyModel + "\">" + dependencyRevision + "</dependency></ffu>";
}

// One lista_device for `family`, with one <url> per entry. The URLs are relative: the trace shows
// them joined to the main URL.
std::string Index(const std::string& family, const std::vector<std::string>& urls) {
    std::string xml = "<lista_devices><lista_device model=\"" + family + "\">";
    for (const std::string& url : urls)
        xml += "<url>" + url + "</url>";
    return xml + "</lista_device></lista_devices>";
}

// The constructor needs this order: routes, then server start, then a machine that routes the
// vendor host's port 443 to the server's port. It then points the tmp path and main URL at the
// test values and puts the test model and revision into drive 0. The destructor restores the saved
// values.
class DeviceListCheck : public ::testing::Test {
  protected:
    DeviceListCheck() {
        // Under the base ".../cut/" the index breaks off after 20 bytes the first time.
        server.Routes().Get("/cut/QelvariZODUrizavu/config/devices/lista_devices.xml",
                            [this](const httplib::Request&, httplib::Response& res) {
                                std::string index = Index("QX100", {"p/match.xml"});
                                // The post-increment makes only the first index request ever cut;
                                // every later request gets the whole index.
                                bool cut = cutIndexRequests++ == 0;
                                // The declared length is the whole index, but a cut response
                                // writes only 20 bytes. Returning false for any offset above 0
                                // ends the body after that single write.
                                res.set_content_provider(
                                    index.size(), "application/xml",
                                    [index, cut](size_t offset, size_t, httplib::DataSink& sink) {
                                        if (offset > 0)
                                            return false;
                                        return sink.write(index.data(), cut ? 20 : index.size());
                                    });
                            });
        // The user cancels while the first property file is asked for.
        server.Routes().Get(
            "/cancel/first.xml", [this](const httplib::Request&, httplib::Response& res) {
                // Set on a server thread while CheckUpdate waits for this property file. The file
                // is still served, and the check stops before requesting the next one.
                update.m_bCancel = 1;
                res.set_content(PropertyFile("QX100", kRevision), "application/xml");
            });
        // Must run before the machine is built, because the profile reads server.port.
        server.Start();
        machine = std::make_unique<qzutest::TestMachine>(
            qzutest::OnlineProfile({{"www.qelvari.example:443", server.port}}));
        // Lets the HTTPS requests accept the local server's test certificate.
        qzutest::TrustTestAuthority(*machine);
        std::filesystem::create_directories(machine->Host(kWork));
        m_tmp = g_UpdaterInfo.m_strTmpPath;
        m_url = g_UpdaterInfo.m_strMainUrl;
        g_UpdaterInfo.m_strTmpPath = kWork;
        g_UpdaterInfo.m_strMainUrl = "https://www.qelvari.example/";
        // Drive 0's record is saved under the inventory lock so the destructor can put it back.
        auto lock = LockInventory();
        m_record = g_UpdaterInfo.m_arrDevices[0].m_rec;
        DriveRecord& record = g_UpdaterInfo.m_arrDevices[0].m_rec;
        std::strcpy(record.model, kModel);
        std::strcpy(record.revision, kRevision);
    }

    ~DeviceListCheck() override {
        g_UpdaterInfo.m_strTmpPath = m_tmp;
        g_UpdaterInfo.m_strMainUrl = m_url;
        auto lock = LockInventory();
        g_UpdaterInfo.m_arrDevices[0].m_rec = m_record;
    }

    /// Host path of a file in the work folder (or a download: kIndexDownload, ...).
    std::string WorkFile(const std::string& name) const { return machine->Host(kWork + name); }
    /// Whether a download or its partial file is there.
    bool Left(const char* download) const {
        // True when the finished download or its partial file is in the work folder.
        return qzutest::HostExists(WorkFile(download)) ||
               qzutest::HostExists(
                   machine->Host(PartialDownloadPath(kWork + std::string(download))));
    }

    /// Runs the check with the trace captured.
    int Check(int index, std::string& trace) {
        // Debug mode turns on the stderr trace that the tests match; it is turned off again before
        // the result returns.
        SetDebugMode(true);
        ::testing::internal::CaptureStderr();
        int result = update.CheckUpdate(index);
        trace = ::testing::internal::GetCapturedStderr();
        SetDebugMode(false);
        return result;
    }

    qzutest::LocalServer server{&qzutest::TestCertificates::Get().server};
    std::unique_ptr<qzutest::TestMachine> machine;
    FirmwareUpdate update;
    // Atomic because the route handler runs on the server's threads while the test reads it.
    std::atomic<int> cutIndexRequests{0};

  private:
    std::string m_tmp, m_url;
    DriveRecord m_record;
};

struct CheckCase {
    const char* name;
    std::string index; // "" when the server has none
    std::vector<std::pair<std::string, std::string>> files;
    // CheckUpdate's return: 1 when a file applies, 0 when the index was read but no file applied,
    // -1 when there is no usable index.
    int result;
    // m_bIsNew after the check. The cases expect -1 when the model has no entry in the index, or
    // when no index is usable.
    int isNew;
    std::string listaUrl;
    // Only requests made with kDownloadUserAgent are counted.
    std::vector<std::string> downloaded;   // paths fetched, in order (index first)
    std::vector<std::string> traceInOrder; // lines the trace holds, in this order
};

// The files skipped for size 0 or for having no length are absent from `downloaded`: they are
// passed over without a request under kDownloadUserAgent. A file with an empty fwversion is
// downloaded and then rejected. The oversized index is one byte over kMaxDeviceListBytes.
TEST_F(DeviceListCheck, Verdicts) {
    const std::string dir = "/QelvariZODUrizavu/config/devices/";
    const std::string rel = "QelvariZODUrizavu/config/devices/";
    const std::string match = PropertyFile("QX100", kRevision);
    const CheckCase cases[] = {
        {"family attribute, lower-case dependency revision",
         Index("QX100", {rel + "a.xml"}),
         {{dir + "a.xml", PropertyFile("QX100", "r0100000")}},
         1,
         1,
         rel + "a.xml",
         {kIndexPath, dir + "a.xml"},
         {"FirmwareUpdate::CheckUpdate(0)\r\n",
          "FirmwareUpdate--ParseDevicesLista: Qelvari QX100 128GB, found : 1 \n",
          "FirmwareUpdate--GetDeviceLista: URL : https://www.qelvari.example/" + rel + "a.xml \n",
          "FirmwareUpdate--ParseDeviceLista: VERSION= R0300000\n",
          "m_strListaURL= " + rel + "a.xml\n", "m_bIsNew = 1\r\n",
          "FirmwareUpdate::CheckUpdate(0) end\r\n"}},
        {"first matching file wins",
         Index("QX100", {rel + "b1.xml", rel + "b2.xml"}),
         {{dir + "b1.xml", match}, {dir + "b2.xml", match}},
         1,
         1,
         rel + "b1.xml",
         {kIndexPath, dir + "b1.xml"},
         {}},
        {"size 0 skipped, the next file tried",
         Index("QX100", {rel + "c0.xml", rel + "c1.xml"}),
         {{dir + "c0.xml", ""}, {dir + "c1.xml", match}},
         1,
         1,
         rel + "c1.xml",
         {kIndexPath, dir + "c1.xml"},
         {}},
        {"file without a length skipped",
         Index("QX100", {rel + "d0.xml", rel + "d1.xml"}),
         {{dir + "d0.xml", "chunked"}, {dir + "d1.xml", match}},
         1,
         1,
         rel + "d1.xml",
         {kIndexPath, dir + "d1.xml"},
         {}},
        {"empty fwversion rejects a file",
         Index("QX100", {rel + "e0.xml", rel + "e1.xml"}),
         {{dir + "e0.xml", PropertyFile("QX100", kRevision, "<fwversion></fwversion>")},
          {dir + "e1.xml", match}},
         1,
         1,
         rel + "e1.xml",
         {kIndexPath, dir + "e0.xml", dir + "e1.xml"},
         {"FirmwareUpdate--ParseDeviceLista: FAILED on fwversion\n", "m_bIsNew = 1\r\n"}},
        {"another revision",
         Index("QX100", {rel + "f.xml"}),
         {{dir + "f.xml", PropertyFile("QX100", "R0090000")}},
         0,
         0,
         "",
         {kIndexPath, dir + "f.xml"},
         {"m_bIsNew = -1\r\n", "m_bIsNew 2 = 0\r\n"}},
        {"dependency of another model",
         Index("QX100", {rel + "g.xml"}),
         {{dir + "g.xml", PropertyFile("QX200", kRevision)}},
         0,
         0,
         "",
         {kIndexPath, dir + "g.xml"},
         {}},
        {"file for another model",
         Index("QX100", {rel + "h.xml"}),
         {{dir + "h.xml", "<ffu><model>Qelvari QX100 256GB</model></ffu>"}},
         0,
         0,
         "",
         {kIndexPath, dir + "h.xml"},
         {"FirmwareUpdate--ParseDeviceLista: FAILED on model\n"}},
        {"broken property file",
         Index("QX100", {rel + "i.xml"}),
         {{dir + "i.xml", "<ffu><model>" + std::string(kModel)}},
         0,
         0,
         "",
         {kIndexPath, dir + "i.xml"},
         {"FAILED : no root element"}},
        {"property file missing on the server",
         Index("QX100", {rel + "j.xml"}),
         {},
         0,
         0,
         "",
         {kIndexPath},
         {"FirmwareUpdate--ParseDeviceLista: FAILED\n"}},
        {"model not in the index",
         Index("QX200", {rel + "k.xml"}),
         {{dir + "k.xml", match}},
         0,
         -1,
         "",
         {kIndexPath},
         {"FirmwareUpdate--ParseDevicesLista: Qelvari QX100 128GB, found : 0 \n"}},
        {"index of another root", "<devices/>", {}, 0, -1, "", {kIndexPath}, {}},
        {"no index on the server",
         "",
         {},
         -1,
         -1,
         "",
         {kIndexPath},
         {"FirmwareUpdate--ParseDevicesLista: FAILED or Does not exist\n"}},
        {"oversized index",
         std::string(kMaxDeviceListBytes + 1, ' '),
         {},
         -1,
         -1,
         "",
         {kIndexPath},
         {"is larger than 4194304 bytes", "FirmwareUpdate--ParseDevicesLista: FAILED or Does "
                                          "not exist\n"}},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The index download is removed before each case; otherwise a whole index left by the
        // previous case would be reused instead of requested.
        std::filesystem::remove(WorkFile(kIndexDownload));
        // An empty `index` removes the route, so the server has no index to give.
        if (c.index.empty())
            server.Remove(kIndexPath);
        else
            server.Serve(kIndexPath, c.index);
        // Content "chunked" is served without a length, which is the third argument.
        for (const auto& [path, content] : c.files)
            server.Serve(path, content, content == "chunked");
        // Only requests made after this point belong to the current case.
        size_t seenBefore = server.Seen().size();
        // Clears the previous case's URL and scan state, so no verdict carries over.
        update.m_strListaURL.clear();
        update.ResetForScan();
        std::string trace;
        EXPECT_EQ(Check(0, trace), c.result);
        EXPECT_EQ(update.m_bIsNew, c.isNew);
        EXPECT_EQ(update.m_strListaURL, c.listaUrl);
        std::vector<qzutest::SeenRequest> seen = server.Seen();
        std::vector<std::string> downloaded;
        for (size_t i = seenBefore; i < seen.size(); ++i)
            if (seen[i].userAgent == kDownloadUserAgent)
                downloaded.push_back(seen[i].path);
        EXPECT_EQ(downloaded, c.downloaded);
        // Each search starts where the previous line was found, so the lines must appear in order.
        // Once one line is missing, `at` is npos and every later line fails as well.
        size_t at = 0;
        for (const std::string& line : c.traceInOrder) {
            at = trace.find(line, at);
            EXPECT_NE(at, std::string::npos) << line << "\nin\n" << trace;
        }
        // Only a whole index stays for the run.
        EXPECT_EQ(Left(kIndexDownload), c.result >= 0);
    }
}

// The cancel gives -99 and leaves m_bIsNew at -1. The second property file is never requested.
TEST_F(DeviceListCheck, CancelDuringAPropertyFileStopsTheCheck) {
    server.Serve(kIndexPath, Index("QX100", {"cancel/first.xml", "cancel/second.xml"}));
    server.Serve("/cancel/second.xml", PropertyFile("QX100", kRevision));
    std::string trace;
    EXPECT_EQ(Check(0, trace), -99);
    EXPECT_EQ(update.m_bIsNew, -1);
    for (const qzutest::SeenRequest& r : server.Seen())
        EXPECT_NE(r.path, "/cancel/second.xml");
}

// An index already in the work folder is read without asking the server, so the only download is
// the property file. It is stored under the fixed kPropertyDownload name.
TEST_F(DeviceListCheck, AWholeIndexOfThisRunIsUsedAsItIs) {
    qzutest::WriteHostFile(WorkFile(kIndexDownload), Index("QX100", {"p/reused.xml"}));
    server.Serve("/p/reused.xml", PropertyFile("QX100", kRevision));
    std::string trace;
    EXPECT_EQ(Check(0, trace), 1);
    EXPECT_EQ(update.m_strListaURL, "p/reused.xml");
    EXPECT_EQ(server.PathsSeenWith(kDownloadUserAgent), std::vector<std::string>{"/p/reused.xml"});
    EXPECT_EQ(update.m_strPropertyFile, std::string(kWork) + kPropertyDownload);
    EXPECT_TRUE(qzutest::HostExists(WorkFile(kPropertyDownload)));
}

// Each listed name is the name of one of the program's own files in the work folder. The downloads
// are still stored under kPropertyDownload, so those files keep their content.
TEST_F(DeviceListCheck, NamesFromTheServerNeverReachTheProgramsFiles) {
    const char* const ours[] = {"update.flu", "engine.dll", "QelUpdater.cfg"};
    for (const char* name : ours)
        qzutest::WriteHostFile(WorkFile(name), "the release's own");
    // Each name listed is a property file that does not apply, the last one applies.
    std::vector<std::string> urls;
    for (const std::string name :
         {"p/update.flu", "p/engine.dll", "p/QelUpdater.cfg", "p/C:engine.dll", "p/match.xml"}) {
        urls.push_back(name);
        server.Serve("/" + name, name == "p/match.xml" ? PropertyFile("QX100", kRevision)
                                                       : PropertyFile("QX100", "R0090000"));
    }
    server.Serve(kIndexPath, Index("QX100", urls));
    std::string trace;
    EXPECT_EQ(Check(0, trace), 1);
    EXPECT_EQ(update.m_strListaURL, "p/match.xml");
    // Five property files plus the index: urls.size() + 1 = 6 downloads.
    EXPECT_EQ(server.PathsSeenWith(kDownloadUserAgent).size(), urls.size() + 1);
    for (const char* name : ours) {
        SCOPED_TRACE(name);
        EXPECT_EQ(qzutest::ReadHostFile(WorkFile(name)), "the release's own");
    }
    EXPECT_EQ(update.m_strPropertyFile, std::string(kWork) + kPropertyDownload);
    EXPECT_EQ(qzutest::ReadHostFile(WorkFile(kPropertyDownload)), PropertyFile("QX100", kRevision));
}

// Under the cut base, the first check gets 20 bytes and returns -1, and no index is left behind.
// The second check therefore requests the index again, gets it whole and finds the match.
TEST_F(DeviceListCheck, ABrokenIndexIsNotKeptForTheNextCheck) {
    g_UpdaterInfo.m_strMainUrl = "https://www.qelvari.example/cut/";
    server.Serve("/cut/p/match.xml", PropertyFile("QX100", kRevision));
    std::string trace;
    EXPECT_EQ(Check(0, trace), -1);
    EXPECT_FALSE(Left(kIndexDownload));
    // The server answers whole the second time; the check must ask it again.
    EXPECT_EQ(Check(0, trace), 1);
    EXPECT_EQ(cutIndexRequests, 2);
}

TEST_F(DeviceListCheck, WhatAnEarlierRunLeftIsRemovedAtStart) {
    const std::string stale = Index("QX100", {"p/stale.xml"});
    // The whole and partial downloads, plus two other names in the work folder. Partial files get
    // the first 30 bytes; the rest get the whole stale index, because it is shorter than 999.
    const std::string leftovers[] = {kIndexDownload,      PartialDownloadPath(kIndexDownload),
                                     kPropertyDownload,   PartialDownloadPath(kPropertyDownload),
                                     "lista_devices.xml", "device_capabilities.xml"};
    for (const std::string& name : leftovers)
        qzutest::WriteHostFile(WorkFile(name), stale.substr(0, name.ends_with(".part") ? 30 : 999));
    // A file in a subfolder that RemoveEarlierDownloads must leave in place.
    qzutest::WriteHostFile(WorkFile("Downloads\\bystander.txt"), "not ours to delete");
    RemoveEarlierDownloads();
    for (const std::string& name : leftovers) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(qzutest::HostExists(WorkFile(name)));
    }
    EXPECT_TRUE(qzutest::HostExists(WorkFile("Downloads\\bystander.txt")));
    // The check asks the server.
    server.Serve(kIndexPath, Index("QX100", {"p/fresh.xml"}));
    server.Serve("/p/fresh.xml", PropertyFile("QX100", kRevision));
    std::string trace;
    EXPECT_EQ(Check(0, trace), 1);
    EXPECT_EQ(update.m_strListaURL, "p/fresh.xml");
}

// An index of MAX_DEVICES is past the inventory. The check refuses it and names it in the trace,
// and the server receives no request at all.
TEST_F(DeviceListCheck, ADriveOutsideTheInventoryIsRefused) {
    std::string trace;
    EXPECT_EQ(Check(MAX_DEVICES, trace), -1);
    EXPECT_NE(trace.find("FirmwareUpdate--CheckUpdate: no drive 26\n"), std::string::npos);
    EXPECT_TRUE(server.Seen().empty());
}

} // namespace
