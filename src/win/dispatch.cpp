/*
 * Turns script values into text or 32-bit integers so method arguments can be read whatever type
 * the page passed.
 */
#include "win/dispatch.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace win {

HRESULT VariantToText(const VARIANT& value, std::string& text) {
    switch (value.vt) {
    case VT_EMPTY:
        text.clear();
        return S_OK;
    case VT_I4:
        text = std::to_string(value.lVal);
        return S_OK;
    case VT_R8: {
        char buffer[32];
        // to_chars without a format writes the shortest form that round-trips: 0.5 gives "0.5",
        // 3.0 gives "3". 32 bytes hold any such double.
        auto end = std::to_chars(buffer, buffer + sizeof buffer, value.dblVal).ptr;
        text.assign(buffer, end);
        return S_OK;
    }
    case VT_BOOL:
        text = value.boolVal ? "-1" : "0";
        return S_OK;
    case VT_BSTR:
        text = value.bstrVal;
        return S_OK;
    default:
        text.clear();
        return DISP_E_TYPEMISMATCH;
    }
}

LONG VariantToInt(const VARIANT& value) {
    constexpr double kMin = std::numeric_limits<LONG>::min();
    constexpr double kMax = std::numeric_limits<LONG>::max();
    switch (value.vt) {
    case VT_I4:
        return value.lVal;
    case VT_R8:
        // NaN is handled first and gives 0. Other values are cut, then saturated: 2.9 gives 2,
        // -2.9 gives -2, 1e12 gives 2147483647.
        if (std::isnan(value.dblVal))
            return 0;
        return static_cast<LONG>(std::clamp(std::trunc(value.dblVal), kMin, kMax));
    case VT_BOOL:
        return value.boolVal ? -1 : 0;
    case VT_BSTR: {
        LONG n = 0;
        const char* begin = value.bstrVal.data();
        const char* end = begin + value.bstrVal.size();
        // The whole text must parse. "12" gives 12, while "12a", " 12", "+5" and out-of-range
        // digits all give 0.
        auto [ptr, ec] = std::from_chars(begin, end, n);
        return ec == std::errc() && ptr == end ? n : 0;
    }
    default:
        return 0;
    }
}

} // namespace win
