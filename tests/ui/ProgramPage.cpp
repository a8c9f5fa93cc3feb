/*
 * Page helpers for UI tests driven through qzutest::PageDriver. They build a profile with drives,
 * draw a page with a given message type, run a script and wait on a condition, and choose a
 * language in the culture layer. They also list layout faults found by a script in the page and
 * read text with whitespace collapsed. C++ strings enter scripts as JSON-encoded literals, so
 * quotes in selectors or HTML stay escaped.
 */
#include "ProgramPage.h"

#include "core/UpdaterInfo.h"
#include "support/WindowTestSupport.h"
#include "ui/CGuiDriver.h"

namespace pagetest {

// Sets the profile's "drives" entry to the given value, replacing any entry already there.
nlohmann::json MachineWith(const nlohmann::json& drives) {
    nlohmann::json p = qzutest::BaseProfile();
    p["drives"] = drives;
    return p;
}

// The message type is set before ShowMainWin so the page it draws already uses it.
void DrawPage(int page, int number) {
    g_UpdaterInfo.m_Message_Type = number;
    t_GuiMainWnd->ShowMainWin(page);
}

bool RunUntil(qzutest::PageDriver& page, const std::string& script,
              const std::function<bool()>& done) {
    // The appended "; 0" makes the evaluated value a plain number whatever the script returns; the
    // result says whether done held within 10 seconds.
    page.Value(script + "; 0");
    return page.WaitFor(done, 10);
}

bool ChooseLanguage(qzutest::PageDriver& page, int cultureId) {
    // Matches a span whose onclick contains the call for that id, e.g. 3 gives SelectCulture('3').
    std::string choice =
        "#CultureLayer span[onclick*=\"SelectCulture('" + std::to_string(cultureId) + "')\"]";
    // Returns false without clicking when the page offers no such choice.
    if (page.Value("!!document.querySelector(" + nlohmann::json(choice).dump() + ")") != "true")
        return false;
    // The old form is marked; the redraw writes a new one.
    return RunUntil(page,
                    "document.forms.myCulture.dataset.old = 1; document.querySelector(" +
                        nlohmann::json(choice).dump() + ").click()",
                    [] {
                        // Runs on the window thread inside WaitFor; it holds only once a form
                        // exists without the old marker, i.e. the layer was written anew.
                        return qzutest::PageValue(
                                   t_GuiMainWnd->m_hWndHost,
                                   "!!document.forms.myCulture && !document.forms.myCulture."
                                   "dataset.old") == "true";
                    });
}

std::vector<std::string> LayoutFaults(qzutest::PageDriver& page) {
    // Frames are read once their document is there; the pictures once they have loaded.
    page.WaitFor(
        [] {
            // Waits up to 5 seconds; if time runs out the checks below still run on what is there.
            return qzutest::PageValue(
                       t_GuiMainWnd->m_hWndHost,
                       "Array.prototype.every.call(document.querySelectorAll('img, iframe'),"
                       " function (e) { var d = e.contentDocument; return e.tagName == 'IMG' ?"
                       " e.complete : !!d && d.URL != 'about:blank' && d.readyState == 'complete';"
                       " })") == "true";
        },
        5);
    // Returns an array of fault texts. The 1 px margins allow for rounding, and the tag pattern
    // catches upper-case markup such as <NAME> left as visible text.
    static const char* const script = R"js((function () {
  var faults = [];
  // Visibility is inherited, and a layer may be shown inside a hidden one.
  function shown(e) {
    return e.getClientRects().length > 0 && getComputedStyle(e).visibility == 'visible';
  }
  function name(e) { return e.id || e.className || e.tagName; }
  var root = document.documentElement;
  if (root.scrollWidth > innerWidth)
    faults.push('the page is wider than the window: ' + root.scrollWidth);
  document.querySelectorAll('#DevicesLayer, #ContentsLayer, #CultureLayer, #EulaLayer,'
      + ' #HeaderLayer, #FooterLayer, .messageCard, .targetDrivesScroll, .summaryTable')
    .forEach(function (e) {
      if (shown(e) && e.scrollWidth > e.clientWidth + 1)
        faults.push(name(e) + ' is wider than its place: ' + e.scrollWidth + ' > ' + e.clientWidth);
    });
  document.querySelectorAll('.messageCard').forEach(function (e) {
    if (shown(e) && e.scrollHeight > e.clientHeight + 1)
      faults.push('the message box needs a scroll bar: ' + e.scrollHeight + ' > ' + e.clientHeight);
  });
  document.querySelectorAll('img').forEach(function (e) {
    if (shown(e) && e.naturalWidth == 0)
      faults.push('broken picture ' + e.getAttribute('src'));
  });
  document.querySelectorAll('iframe').forEach(function (e) {
    var d = e.contentDocument;
    if (shown(e) && (!d || !d.body || d.body.innerText.trim() == ''))
      faults.push('empty frame ' + e.getAttribute('src'));
  });
  var tag = document.body.innerText.match(/<\/?[A-Z][A-Z0-9_]*\/?>/);
  if (tag)
    faults.push('tag text on the page: ' + tag[0]);
  document.querySelectorAll('.flatButtonG, .flatButtonR, .flatButtonDisable, .headerTitle,'
      + ' .titleMain, .selectDrive, .menu > ul > li > a, .lastMenu a')
    .forEach(function (e) {
      if (!shown(e))
        return;
      var r = e.getBoundingClientRect();
      if (e.scrollWidth > e.clientWidth + 1)
        faults.push(name(e) + ' cut: ' + e.innerText.trim());
      if (r.left < 0 || r.top < 0 || r.right > innerWidth || r.bottom > innerHeight)
        faults.push(name(e) + ' off the window: ' + e.innerText.trim());
    });
  return faults;
})())js";
    // Parsing without exceptions gives a discarded value on bad text; that is not an array, so it
    // becomes a single fault.
    auto value = nlohmann::json::parse(page.Value(script), nullptr, false);
    if (!value.is_array())
        return {"the page did not answer"};
    return value.get<std::vector<std::string>>();
}

namespace {

// element is a JavaScript expression, not a selector; a null element gives ''. Runs of whitespace,
// non-breaking spaces included, become one space and the ends are trimmed.
std::string Normalised(qzutest::PageDriver& page, const std::string& element) {
    auto text = nlohmann::json::parse(
        page.Value("(function (e) { return e ? e.textContent.replace(/[\\s\\u00a0]+/g, ' ')"
                   ".trim() : ''; })(" +
                   element + ")"),
        nullptr, false);
    // Anything but a JSON string, a failed script included, gives "".
    return text.is_string() ? text.get<std::string>() : "";
}

} // namespace

std::string TextOf(qzutest::PageDriver& page, const std::string& selector) {
    return Normalised(page, "document.querySelector(" + nlohmann::json(selector).dump() + ")");
}

// The HTML goes through a div that is never added to the document, so tags are dropped and
// entities decoded before the text is normalised.
std::string PlainText(qzutest::PageDriver& page, const std::string& html) {
    return Normalised(page, "(function (d) { d.innerHTML = " + nlohmann::json(html).dump() +
                                "; return d; })(document.createElement('div'))");
}

} // namespace pagetest
