// The configuration interface that both sides of a shared video block speak:
// the feeder names the block on the renderer that writes it, and the property
// page configures the virtual camera that reads it.
#pragma once

#include <objbase.h>

// {FBF7E800-D11C-4C75-A5E6-7C31ECDE0976}
MIDL_INTERFACE("FBF7E800-D11C-4C75-A5E6-7C31ECDE0976")
ISharedMemConfig : public IUnknown
{
public:
    // Slot 3: a new BSTR with the block name; the caller frees it.
    virtual HRESULT STDMETHODCALLTYPE GetBlockName(BSTR * name) = 0;
    // Slot 4: names the block (the feeder passes a BSTR).
    virtual HRESULT STDMETHODCALLTYPE SetBlockName(const wchar_t* name) = 0;
    // Slots 5 to 8: the frame size used while no block publishes one.
    virtual HRESULT STDMETHODCALLTYPE GetWidth(int* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetWidth(int value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetHeight(int* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetHeight(int value) = 0;
};
__CRT_UUID_DECL(ISharedMemConfig, 0xFBF7E800, 0xD11C, 0x4C75, 0xA5, 0xE6, 0x7C, 0x31, 0xEC, 0xDE, 0x09, 0x76)

inline constexpr GUID IID_ISharedMemConfig = {
    0xFBF7E800, 0xD11C, 0x4C75, {0xA5, 0xE6, 0x7C, 0x31, 0xEC, 0xDE, 0x09, 0x76}};
