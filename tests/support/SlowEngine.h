#pragma once
// A drive engine that takes its time: the real library answers every record read, each after a
// pause, so a scan lasts as long as a test needs.
#include "engine/Engine.h"
#include "win/system.h"

#include <atomic>

namespace qzutest {

struct SlowRecordReads {
    static inline Engine::GetDeviceFn real = nullptr;
    static inline std::atomic<int> pauseMs{0};
    static inline std::atomic<int> begun{0}; ///< reads started so far
    static inline std::atomic<int> ended{0}; ///< reads the real library has answered

    static const DriveRecord* Read(int index) {
        ++begun;
        win::Sleep(static_cast<win::DWORD>(pauseMs.load()));
        const DriveRecord* record = real(index);
        ++ended;
        return record;
    }
};

/// Makes each record read of `engine`, which has its library loaded, pause `pauseMs` first.
inline void SlowDownRecordReads(Engine& engine, int pauseMs) {
    SlowRecordReads::real = engine.engGetDevice;
    SlowRecordReads::pauseMs = pauseMs;
    SlowRecordReads::begun = 0;
    SlowRecordReads::ended = 0;
    engine.engGetDevice = &SlowRecordReads::Read;
}

} // namespace qzutest
