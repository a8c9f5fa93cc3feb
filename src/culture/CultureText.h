#pragma once
// Every interface text of the current culture, one UTF-8 field per string id.
#include "culture/CultureTextFields.h"
#include "win/types.h"

#include <span>
#include <string>

class CultureText;

/// One field of the record and the string id that fills it.
struct CultureTextField {
    std::string CultureText::*member;
    unsigned id;
};

class CultureText {
  public:
#define QZU_DECLARE_TEXT(field, id) std::string field;
    QZU_GENERAL_TEXTS_HEAD(QZU_DECLARE_TEXT)
    QZU_CULTURE_NAMES(QZU_DECLARE_TEXT)
    QZU_GENERAL_TEXTS_TAIL(QZU_DECLARE_TEXT)
    QZU_DRIVE_LABELS(QZU_DECLARE_TEXT)
#undef QZU_DECLARE_TEXT

    /// The 242 general texts, in record order (a culture switch reloads these).
    static std::span<const CultureTextField> GeneralTexts();
    /// The 17 culture display names, in record order.
    static std::span<const CultureTextField> CultureNames();
    /// The 176 drive-property labels, in record order.
    static std::span<const CultureTextField> DriveLabels();

  protected:
    /// Fills each field from the string table of `module` (null: the program); a field whose id
    /// the module lacks keeps its value.
    void LoadFields(std::span<const CultureTextField> fields, win::HMODULE module);
};
