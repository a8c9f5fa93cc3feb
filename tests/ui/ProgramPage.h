#pragma once
// Helpers of the browser tests on the program's own page (qzutest::ProgramWindow): machines
// with the drives a case needs, drawing a page or a message from the test's worker, switching
// the language, and what a user would notice on the page.
#include "support/ProgramWindow.h"

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace pagetest {

/// French, as its choice on the language page names it.
constexpr int kFrench = 1036;
constexpr int kEnglish = 1033;

/// BaseProfile with `drives` (EngineDrive records) in the drive engine.
nlohmann::json MachineWith(const nlohmann::json& drives);

/// Draws page `page` with message `number` from the test's worker, as the program's workers do;
/// returns once the page shows it.
void DrawPage(int page, int number = 0);

/// Runs `script` in the page and waits until `done` holds on the window thread. For external
/// calls that redraw without clearing the message number (ShowEula, SelectCulture,
/// SelectCultureClose), which PageDriver::Run's served marker would put on the page.
bool RunUntil(qzutest::PageDriver& page, const std::string& script,
              const std::function<bool()>& done);

/// Clicks the language page's choice `cultureId` and waits until the page is drawn again.
bool ChooseLanguage(qzutest::PageDriver& page, int cultureId);

/// What a user would notice on the page as it stands: a page or panel wider than its place, a
/// broken picture, an empty frame, tag text, a button or title cut or off the window, a message
/// box that needs a scroll bar. Empty when none.
std::vector<std::string> LayoutFaults(qzutest::PageDriver& page);

/// Text of the first element `selector` finds ("" when none) and the text that markup `html`
/// shows, both with blanks (non-breaking ones too) collapsed, so that page text and culture
/// texts compare.
std::string TextOf(qzutest::PageDriver& page, const std::string& selector);
std::string PlainText(qzutest::PageDriver& page, const std::string& html);

} // namespace pagetest
