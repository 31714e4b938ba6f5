// COM in the multithreaded apartment for as long as the object lives,
// balanced on every path: what a program or test needs around its COM calls.
#pragma once

#include <windows.h>
#include <objbase.h>

namespace sharedvideo {

class ComScope
{
public:
    ComScope() : m_hr(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
    ~ComScope()
    {
        if (SUCCEEDED(m_hr))
            CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

    HRESULT Result() const { return m_hr; }

private:
    HRESULT m_hr;
};

} // namespace sharedvideo
