#pragma once
// Inside the layer only: the object behind a pipe handle, which process creation hands to a
// child as one of its standard streams.
#include "win/handles.h"

#include <atomic>

namespace win::detail {

class PipeEnd : public KernelObject {
  public:
    PipeEnd(int fd, bool reads, bool inheritable)
        : fd(fd), reads(reads), inheritable(inheritable) {}
    ~PipeEnd() override;
    PipeEnd(const PipeEnd&) = delete;
    PipeEnd& operator=(const PipeEnd&) = delete;

    const int fd; ///< host descriptor, closed on exec; closed with the last holder
    const bool reads;
    std::atomic<bool> inheritable;
};

} // namespace win::detail
