#pragma once
// Script objects as the browser control sees them: result codes, variants, argument blocks and
// the dispatch interface a host gives the page as window.external.
#include "win/types.h"

#include <string>
#include <vector>

namespace win {

using HRESULT = LONG;
using DISPID = LONG;

constexpr HRESULT S_OK = 0;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005);
constexpr HRESULT DISP_E_UNKNOWNNAME = static_cast<HRESULT>(0x80020006);
constexpr HRESULT DISP_E_TYPEMISMATCH = static_cast<HRESULT>(0x80020005);
constexpr HRESULT RPC_E_WRONG_THREAD = static_cast<HRESULT>(0x8001010E);
constexpr DISPID DISPID_UNKNOWN = -1;

enum VARTYPE : uint16_t {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I4 = 3,
    VT_R8 = 5,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_BOOL = 11,
};

/// One script value. Only the member of `vt` is meaningful.
struct VARIANT {
    VARTYPE vt = VT_EMPTY;
    LONG lVal = 0;
    double dblVal = 0;
    bool boolVal = false;
    std::string bstrVal; ///< UTF-8
};

/// Arguments of a call, in reverse order: the last script argument is rgvarg[0].
struct DISPPARAMS {
    std::vector<VARIANT> rgvarg;
    unsigned cArgs = 0;
};

/// Text of a value, as VariantChangeType to VT_BSTR gives it: numbers in decimal, booleans as
/// "-1"/"0", empty as "". DISP_E_TYPEMISMATCH (and "") for null and objects.
HRESULT VariantToText(const VARIANT& value, std::string& text);
/// The 32-bit integer of a value: numbers (fractions cut towards zero, out-of-range saturated),
/// booleans -1/0, text that is a whole decimal number; 0 for anything else.
LONG VariantToInt(const VARIANT& value);

/// What page script reaches as window.external.
class IDispatch {
  public:
    /// The dispatch id of a method name (exact case); DISP_E_UNKNOWNNAME and DISPID_UNKNOWN for
    /// a name the object does not have.
    virtual HRESULT GetIDsOfNames(const std::string& name, DISPID* id) = 0;
    /// Runs method `id` with `params`.
    virtual HRESULT Invoke(DISPID id, DISPPARAMS* params, VARIANT* result) = 0;

  protected:
    ~IDispatch() = default;
};

} // namespace win
