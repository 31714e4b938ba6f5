// A stream time in 100-ns units.
#pragma once

#include <windows.h>
#include <dshow.h>

// Wraps a REFERENCE_TIME so that it converts, adds and subtracts in place; the argument's type
// picks the unit on construction.
class CRefTime
{
public:
    REFERENCE_TIME m_time = 0;

    CRefTime() = default;
    // A LONG counts milliseconds: 40 becomes 400000 units.
    CRefTime(LONG msecs) : m_time(REFERENCE_TIME(msecs) * 10000) {}
    CRefTime(REFERENCE_TIME time) : m_time(time) {}
    operator REFERENCE_TIME() const { return m_time; }
    CRefTime& operator=(REFERENCE_TIME time)
    {
        m_time = time;
        return *this;
    }
    CRefTime& operator+=(const CRefTime& time)
    {
        m_time += time.m_time;
        return *this;
    }
    CRefTime& operator-=(const CRefTime& time)
    {
        m_time -= time.m_time;
        return *this;
    }
    // Division drops what is below a millisecond: 19999 units give 1.
    LONG Millisecs() const { return LONG(m_time / 10000); }
    REFERENCE_TIME GetUnits() const { return m_time; }
};
