// COM for as long as the object lives, balanced on every path: what a program
// or test needs around its COM calls. The multithreaded apartment unless the
// caller asks for another model (a window's thread, a Qt program's flags).
#pragma once

#include <windows.h>
#include <objbase.h>

namespace sharedvideo {

class ComScope
{
public:
    explicit ComScope(DWORD model = COINIT_MULTITHREADED) : m_hr(CoInitializeEx(nullptr, model)) {}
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
