// Media Foundation for one grab, loaded when the grab asks for it: camgrab
// must still start for its DirectShow grabs on Windows editions that ship
// without Media Foundation, so it does not import mfplat.dll.
#pragma once

#include <windows.h>
#include <mfidl.h>
#include <mfreadwrite.h>

#include <memory>
#include <type_traits>

class MediaFoundation
{
public:
    // Loads mfplat and mfreadwrite and starts Media Foundation.
    MediaFoundation();
    // Shuts Media Foundation down: every object of it must be released by then.
    ~MediaFoundation();
    MediaFoundation(const MediaFoundation&) = delete;
    MediaFoundation& operator=(const MediaFoundation&) = delete;

    // S_OK when started; otherwise why not.
    HRESULT Status() const { return m_status; }

    HRESULT CreateSourceReader(IMFMediaSource* source, IMFSourceReader** reader) const;

private:
    struct Unload
    {
        void operator()(HMODULE module) const { FreeLibrary(module); }
    };
    using Module = std::unique_ptr<std::remove_pointer_t<HMODULE>, Unload>;

    Module m_platform;
    Module m_readWrite;
    HRESULT(WINAPI* m_shutdown)() = nullptr;
    HRESULT(WINAPI* m_createReader)(IMFMediaSource*, IMFAttributes*, IMFSourceReader**) = nullptr;
    HRESULT m_status = E_FAIL;
};
