// The browser control: the page and its parts from the module's resources, window.external, the
// host's calls into the page, and a page that stays put.
#include "support/TestMachine.h"
#include "support/WindowTestSupport.h"
#include "win/browser.h"
#include "win/browser_address.h"
#include "win/messages.h"
#include "win/modules.h"
#include "win/paths.h"
#include "win/system.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <thread>

namespace {

// The host's script object: records what reaches it.
class Recorder : public win::IDispatch {
  public:
    // Each known name gets 500 plus its index in names, so Ping is 500, Show is 501 and SetTitle
    // is 502. Any other name gets DISPID_UNKNOWN and DISP_E_UNKNOWNNAME.
    win::HRESULT GetIDsOfNames(const std::string& name, win::DISPID* id) override {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name) {
                *id = 500 + static_cast<win::DISPID>(i);
                return win::S_OK;
            }
        *id = win::DISPID_UNKNOWN;
        return win::DISP_E_UNKNOWNNAME;
    }
    // Each call is recorded with its id and its argument array as received, and it always
    // succeeds. The result pointer is not used.
    win::HRESULT Invoke(win::DISPID id, win::DISPPARAMS* params, win::VARIANT*) override {
        calls.push_back({id, params->rgvarg});
        return win::S_OK;
    }
    // The same list is handed to CreateBrowserControl, so the page's window.external shows exactly
    // these names in this order.
    std::vector<std::string> names{"Ping", "Show", "SetTitle"};
    std::vector<std::pair<win::DISPID, std::vector<win::VARIANT>>> calls; // window thread
};

class Browser : public ::testing::Test {
  protected:
    void SetUp() override {
        top = win::CreateWindowExA(0, "browser", win::WS_CAPTION | win::WS_VISIBLE, 0, 0, 640, 480,
                                   nullptr, nullptr, nullptr);
        ASSERT_NE(top, nullptr) << "a display is needed (xvfb-run)";
        host = win::CreateWindowExA(0, "", win::WS_CHILD | win::WS_VISIBLE, 0, 0, 640, 480, top,
                                    nullptr, nullptr);
        win::GetModuleFileNameA(nullptr, program, win::MAX_PATH);
        ASSERT_TRUE(win::CreateBrowserControl(host, "res://" + program + "/main.html", &recorder,
                                              recorder.names));
    }
    void TearDown() override { win::DestroyWindow(top); }

    // Runs `test` on a worker while this (window) thread loops.
    void Drive(const std::function<void(qzutest::WindowThreadHelper&)>& test) {
        qzutest::WindowThreadHelper helper;
        // The worker first waits for three things: readyState "complete", echo defined as a
        // function, and exactly one frame loaded. These together make the string
        // "completefunction1". Only then does it run the test and post the quit message that ends
        // the loop below.
        std::thread worker([&] {
            EXPECT_TRUE(helper.WaitFor([&] {
                return Value("document.readyState + typeof echo + loadedFrames.length") ==
                       "\"completefunction1\"";
            })) << "the page, its script and its frame load";
            test(helper);
            win::PostQuitMessage(0);
        });
        // The message loop has to run while the worker waits, because page loading and script
        // calls need it.
        qzutest::RunMessageLoop();
        worker.join();
    }
    // Script results come back as JSON text, which is why strings are compared with their quotes.
    std::string Value(const std::string& script) { return qzutest::PageValue(host, script); }

    qzutest::TestMachine machine;
    qzutest::TestPageResources resources;
    Recorder recorder;
    std::string program;
    win::HWND top = nullptr;
    win::HWND host = nullptr;
};

TEST_F(Browser, PageAndItsPartsComeFromTheModulesResources) {
    Drive([&](qzutest::WindowThreadHelper& helper) {
        helper.Run([&] {
            // A left margin of 37px can only come from CSS/style.css, so this shows the stylesheet
            // was loaded from the resources.
            EXPECT_EQ(Value("getComputedStyle(document.getElementById('styled')).marginLeft"),
                      "\"37px\"")
                << "CSS/style.css";
            EXPECT_EQ(Value("loadedFrames[0]"), "\"frame\"") << "IMG/frame.html in a frame";
            // window.external offers only the host's three names, and any other name is undefined.
            EXPECT_EQ(Value("Object.keys(window.external)"), "[\"Ping\",\"Show\",\"SetTitle\"]");
            EXPECT_EQ(Value("typeof window.external.Other"), "\"undefined\"");
        });
    });
}

TEST_F(Browser, ExternalCallsReachTheHostWithTheirArgumentsReversed) {
    Drive([&](qzutest::WindowThreadHelper& helper) {
        helper.Run([&] {
            Value("external.Ping(7, 'text', true, null, 2.5, 4294967296)");
            Value("external.Ping()");
            // A forged call of a name the host does not know never reaches Invoke.
            Value("window.webkit.messageHandlers.qzuExternal.postMessage("
                  "JSON.stringify({name: 'Close', args: []}))");
            Value("window.webkit.messageHandlers.qzuExternal.postMessage('not json')");
        });
        // Waits for four calls: two from the page itself and the two Pings.
        EXPECT_TRUE(helper.WaitFor([&] { return recorder.calls.size() >= 4; }, 10));
        helper.Run([&] {
            // The page itself calls SetTitle (502) and then Show (501) as it loads, before the
            // test's Pings arrive.
            ASSERT_EQ(recorder.calls.size(), 4u) << "SetTitle and Show of the page, two Pings";
            EXPECT_EQ(recorder.calls[0].first, 502);
            EXPECT_EQ(recorder.calls[1].first, 501);
            ASSERT_EQ(recorder.calls[1].second.size(), 2u);
            // Arguments arrive last first, so Show's 600 at index 0 was the page's last argument
            // and 800 its first.
            EXPECT_EQ(recorder.calls[1].second[0].lVal, 600) << "the last argument comes first";
            EXPECT_EQ(recorder.calls[1].second[1].lVal, 800);
            // Ping's arguments are reversed too, so args[5] holds 7, the first argument.
            auto& args = recorder.calls[2].second;
            EXPECT_EQ(recorder.calls[2].first, 500);
            ASSERT_EQ(args.size(), 6u);
            // Whole numbers that fit 32 bits arrive as VT_I4. 2.5 stays VT_R8, and VariantToInt
            // gives 2. 4294967296 does not fit, so it stays VT_R8, and VariantToInt returns
            // INT32_MAX.
            EXPECT_EQ(args[5].vt, win::VT_I4);
            EXPECT_EQ(args[5].lVal, 7);
            EXPECT_EQ(args[4].vt, win::VT_BSTR);
            EXPECT_EQ(args[4].bstrVal, "text");
            EXPECT_EQ(args[3].vt, win::VT_BOOL);
            EXPECT_EQ(args[2].vt, win::VT_NULL);
            EXPECT_EQ(args[1].vt, win::VT_R8);
            EXPECT_EQ(win::VariantToInt(args[1]), 2);
            EXPECT_EQ(args[0].vt, win::VT_R8) << "beyond 32 bits";
            EXPECT_EQ(win::VariantToInt(args[0]), INT32_MAX);
            // An empty Ping gives an empty array. The forged "Close" message and the non-JSON
            // message reached Invoke nowhere, since the count is exactly four.
            EXPECT_TRUE(recorder.calls[3].second.empty());
        });
    });
}

TEST_F(Browser, HostTextReachesThePageIntact) {
    // The texts cover quotes, template syntax, backslash escapes, a closing script tag, the U+2028
    // and U+2029 separators, a newline, and multi-byte UTF-8.
    const std::string hostile[] = {
        "plain",
        "quote \" and ' and `${x}`",
        "back\\slash \\\" \\u0041",
        "</script><script>window.injected = 1</script>",
        "line\u2028paragraph\u2029end\nnew line",
        "unicode \xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80",
    };
    Drive([&](qzutest::WindowThreadHelper& helper) {
        helper.Run([&] {
            for (const std::string& text : hostile) {
                SCOPED_TRACE(text);
                EXPECT_EQ(win::CallPageFunction(host, "echo", {text, "second"}), win::S_OK);
                // The page stores each call, and its JSON must equal the JSON of what was sent.
                // That holds only if every character arrived unchanged and as a separate argument.
                EXPECT_EQ(Value("calls[calls.length - 1]"),
                          nlohmann::json({"echo", text, "second"}).dump());
                // The page's own parser, given the same text another way, gives the same DOM.
                EXPECT_EQ(win::SetElementInnerHTML(host, "MessageLayer", text), win::S_OK);
                EXPECT_EQ(Value("(function () { var d = document.createElement('div');"
                                " d.innerHTML = " +
                                nlohmann::json(text).dump() +
                                "; return d.innerHTML ==="
                                " document.getElementById('MessageLayer').innerHTML; })()"),
                          "true");
            }
            // None of the texts ran as script; the script tag in them stayed text.
            EXPECT_EQ(Value("typeof window.injected"), "\"undefined\"");
            // Calling a function the page lacks gives DISP_E_UNKNOWNNAME, and a missing element
            // gives E_FAIL.
            EXPECT_EQ(win::CallPageFunction(host, "noSuchFunction", {}), win::DISP_E_UNKNOWNNAME);
            EXPECT_EQ(win::SetElementInnerHTML(host, "NoSuchLayer", "x"), win::E_FAIL);
        });
    });
}

TEST_F(Browser, ThePageNeverNavigatesAwayAndWebLinksOpenOutside) {
    Drive([&](qzutest::WindowThreadHelper& helper) {
        std::string page;
        helper.Run([&] {
            // The starting address and a marker variable are recorded. A reload or navigation
            // would change the address or lose the marker.
            page = win::GetBrowserLocation(host);
            Value("window.stay = 1");
        });
        const char* targets[] = {"IMG/other.html", "about:blank", "file:///etc/hostname",
                                 "res:///elsewhere/main.html"};
        for (const char* target : targets) {
            SCOPED_TRACE(target);
            // The trailing "; 0" makes the script's value 0 instead of the assigned address.
            helper.Run([&] { Value(std::string("location.href = '") + target + "'; 0"); });
            // The sleep gives any navigation time to happen before the address and marker are
            // checked.
            win::Sleep(300);
            helper.Run([&] {
                EXPECT_EQ(win::GetBrowserLocation(host), page);
                EXPECT_EQ(Value("window.stay"), "1");
            });
        }
        // Clicking the web link must show up as a shellexecute event for its address, while the
        // page itself stays.
        helper.Run([&] { Value("document.getElementById('webLink').click(); 0"); });
        EXPECT_TRUE(helper.WaitFor([&] {
            for (auto& e : machine.Events())
                if (e["kind"] == "shellexecute" && e["file"] == "https://www.qelvari.example/news")
                    return true;
            return false;
        })) << "the link opens in the default browser";
        helper.Run([&] { EXPECT_EQ(Value("window.stay"), "1"); });
    });
}

TEST_F(Browser, SnapshotIsAPictureOfTheView) {
    Drive([&](qzutest::WindowThreadHelper& helper) {
        std::string file = machine.Host("C:\\snapshot.png");
        helper.Run([&] { EXPECT_TRUE(win::SaveBrowserSnapshot(host, "C:\\snapshot.png")); });
        std::string png = qzutest::ReadHostFile(file);
        // The signature plus the IHDR header ends at byte 24, so at least that many bytes are
        // needed to read the size.
        ASSERT_GT(png.size(), 24u);
        EXPECT_EQ(png.substr(1, 3), "PNG");
        // Reads the 4-byte big-endian number at the given byte. PNG stores the width at byte 16
        // and the height at byte 20.
        auto be32 = [&](size_t at) {
            return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) |
                   (uint32_t(uint8_t(png[at + 2])) << 8) | uint8_t(png[at + 3]);
        };
        EXPECT_EQ(be32(16), 640u) << "width of the view";
        EXPECT_EQ(be32(20), 480u);
    });
}

TEST(ResourceAddresses, UrisNameResourcesOfTheProgramOnly) {
    const std::string module = "Z:\\opt\\Qzu Files\\qelvari-zod-urizavu";
    std::string prefix = win::ModuleUriPrefix(module);
    // ok says whether the URI names a resource of this module. When it does, type is the first
    // path part and name the second, both in capitals.
    struct Case {
        std::string uri;
        bool ok;
        const char* type;
        const char* name;
    } cases[] = {
        {prefix + "main.html", true, "HTML", "MAIN.HTML"},
        {prefix + "CSS/style.css?v=1#top", true, "CSS", "STYLE.CSS"},
        {prefix + "img/Warning%20sign.png", true, "IMG", "WARNING SIGN.PNG"},
        {win::ModuleUriPrefix("z:\\OPT\\qzu files\\QELVARI-ZOD-URIZAVU") + "main.html", true,
         "HTML", "MAIN.HTML"},
        {prefix + "IMG/sub/x.png", false, "", ""},
        {prefix + "IMG/..", false, "", ""},
        {prefix + "IMG/%2E%2E", false, "", ""},
        {prefix + "IMG/a%2Fb", false, "", ""},
        {prefix + "bad%zzescape", false, "", ""},
        {prefix, false, "", ""},
        {win::ModuleUriPrefix("Z:\\other.dll") + "main.html", false, "", ""},
        {"res://Z:\\opt/main.html", false, "", ""},
        // "../IMG/x.png" from the page lands one level above the module.
        {"res:///IMG/refresh_normal.png", true, "IMG", "REFRESH_NORMAL.PNG"},
        {"res:///img/Back.png?x=1", true, "IMG", "BACK.PNG"},
        {"res:///IMG/sub/x.png", false, "", ""},
        {"res:///IMG/..", false, "", ""},
        {"res:///Z%3A/x.png", false, "", ""},
        {"res:///IM%2FG/x.png", false, "", ""},
        {"http://example/main.html", false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        win::ResourceName r;
        ASSERT_EQ(win::ParseResourceUri(c.uri, module, r), c.ok);
        if (c.ok) {
            EXPECT_EQ(r.type, c.type);
            EXPECT_EQ(r.name, c.name);
        }
    }
    std::string m, p;
    // The scheme matches in any case. The address is split into the module and the path after it.
    // An address with no path, or with another scheme, is refused.
    EXPECT_TRUE(win::SplitResourceAddress("RES://" + module + "/main.html", m, p));
    EXPECT_EQ(m, module);
    EXPECT_EQ(p, "main.html");
    EXPECT_FALSE(win::SplitResourceAddress("res://" + module, m, p));
    EXPECT_FALSE(win::SplitResourceAddress("file://" + module + "/main.html", m, p));
}

} // namespace
