/*
 * Binds Media Foundation at run time through exported function pointers; the status left by the
 * constructor decides whether a reader can be made and whether shutdown runs.
 */
#include "tools/camgrab/MediaFoundation.h"

#include <mfapi.h>

namespace {

template <typename Function>
Function Export(HMODULE module, const char* name)
{
    // Null when the module lacks the export, so callers test the result before use.
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

} // namespace

MediaFoundation::MediaFoundation()
    : m_platform(LoadLibraryW(L"mfplat.dll")), m_readWrite(LoadLibraryW(L"mfreadwrite.dll"))
{
    if (!m_platform || !m_readWrite) {
        m_status = HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
        return;
    }
    auto startup = Export<HRESULT(WINAPI*)(ULONG, DWORD)>(m_platform.get(), "MFStartup");
    m_shutdown = Export<decltype(m_shutdown)>(m_platform.get(), "MFShutdown");
    m_createReader = Export<decltype(m_createReader)>(m_readWrite.get(), "MFCreateSourceReaderFromMediaSource");
    if (!startup || !m_shutdown || !m_createReader) {
        m_status = HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
        return;
    }
    m_status = startup(MF_VERSION, MFSTARTUP_FULL);
}

MediaFoundation::~MediaFoundation()
{
    // Balances a successful startup only. The module members are released after this body, so the
    // DLL behind m_shutdown is still loaded here.
    if (SUCCEEDED(m_status))
        m_shutdown();
}

HRESULT MediaFoundation::CreateSourceReader(IMFMediaSource* source, IMFSourceReader** reader) const
{
    if (FAILED(m_status))
        return m_status;
    return m_createReader(source, nullptr, reader);
}
