/*
 * Builds the tables that pair each text field with its string id from the same field lists that
 * declare the members, so a field and its id cannot drift apart, and fills any table's fields from
 * a module's string table.
 */
#include "culture/CultureText.h"

#include "win/modules.h"

namespace {

#define QZU_TEXT_ROW(field, id) {&CultureText::field, id},

constexpr CultureTextField kGeneralTexts[] = {QZU_GENERAL_TEXTS_HEAD(QZU_TEXT_ROW)
                                                  QZU_GENERAL_TEXTS_TAIL(QZU_TEXT_ROW)};
constexpr CultureTextField kCultureNames[] = {QZU_CULTURE_NAMES(QZU_TEXT_ROW)};
constexpr CultureTextField kDriveLabels[] = {QZU_DRIVE_LABELS(QZU_TEXT_ROW)};

#undef QZU_TEXT_ROW

} // namespace

std::span<const CultureTextField> CultureText::GeneralTexts() {
    return kGeneralTexts;
}
std::span<const CultureTextField> CultureText::CultureNames() {
    return kCultureNames;
}
std::span<const CultureTextField> CultureText::DriveLabels() {
    return kDriveLabels;
}

// One buffer serves every id; a LoadStringA result of 0 or less leaves that field with its
// previous text.
void CultureText::LoadFields(std::span<const CultureTextField> fields, win::HMODULE module) {
    std::string text;
    for (const CultureTextField& f : fields)
        if (win::LoadStringA(module, f.id, text) > 0)
            this->*f.member = text;
}
