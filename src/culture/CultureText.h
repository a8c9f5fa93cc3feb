#pragma once
// Every interface text of the current culture, one field per string id.
#include <string>

class CultureText {
  public:
    std::string m_strAppTitle;
    std::string m_strNeedAdminRights;
    std::string m_strNeedIe8;
};
