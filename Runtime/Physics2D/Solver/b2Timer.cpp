/*
 * Measures elapsed milliseconds with gettimeofday, so a system clock change between Reset and
 * GetMilliseconds shifts the reading, even below zero.
 */
#include "Runtime/Physics2D/Solver/b2Timer.h"

#include <sys/time.h>

void b2Timer::Reset()
{
    timeval t;
    gettimeofday(&t, nullptr);
    m_startSeconds = t.tv_sec;
    m_startMicroseconds = t.tv_usec;
}

float b2Timer::GetMilliseconds() const
{
    timeval t;
    gettimeofday(&t, nullptr);
    return 1000.0f * float(t.tv_sec - m_startSeconds) + 0.001f * float(t.tv_usec - m_startMicroseconds);
}
