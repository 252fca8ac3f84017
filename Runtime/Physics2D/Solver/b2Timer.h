#pragma once
// Wall-clock stopwatch of the step profile.
#include <cstdint>

class b2Timer
{
public:
    b2Timer() { Reset(); }
    void Reset();
    float GetMilliseconds() const;

private:
    int64_t m_startSeconds = 0;
    int64_t m_startMicroseconds = 0;
};
