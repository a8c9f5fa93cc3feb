#pragma once
// Inside the layer only: an object behind a handle that ReadFile reads besides a pipe.
#include "win/handles.h"

namespace win::detail {

class ReadableObject : public KernelObject {
  public:
    /// ReadFile's answer for this object: TRUE with `*bytesRead` set, or FALSE with the error.
    virtual BOOL Read(void* buffer, DWORD size, DWORD* bytesRead) = 0;
};

} // namespace win::detail
