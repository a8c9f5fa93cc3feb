#pragma once
// The culture in use, its language pack and its texts.
#include "culture/CultureText.h"
#include "win/types.h"

#include <cstdint>
#include <string>

class Culture : public CultureText {
  public:
    win::HMODULE m_hLanguageDll = nullptr;
    uint16_t m_wLangId = 0;
    std::string m_strCultureName;
};
