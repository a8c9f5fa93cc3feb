#pragma once
// The online update check of the selected drive, run on its own thread.
#include <atomic>

class UpdateUtility {
  public:
    std::atomic<int> mThreadRunning{0}; ///< 1 while a check thread works
    int m_bShowErrors = 0;
    int m_iPage = 0;
    int m_iDevice = 0;
};
