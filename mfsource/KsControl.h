// IKsControl as the Frame Server calls it on a camera source. Declared here
// because mingw-w64's ks.h hides it behind kernel-mode conditions; the
// layout is the documented one (three methods after IUnknown).
#pragma once

#include <windows.h>
#include <unknwn.h>

namespace veltmf {

struct KsIdentifier
{
    GUID Set;
    ULONG Id;
    ULONG Flags;
};

struct KsControl : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE KsProperty(KsIdentifier* property, ULONG propertyLength, void* data,
                                                 ULONG dataLength, ULONG* returned) = 0;
    virtual HRESULT STDMETHODCALLTYPE KsMethod(KsIdentifier* method, ULONG methodLength, void* data, ULONG dataLength,
                                               ULONG* returned) = 0;
    virtual HRESULT STDMETHODCALLTYPE KsEvent(KsIdentifier* event, ULONG eventLength, void* data, ULONG dataLength,
                                              ULONG* returned) = 0;
};

// {28F54685-06FD-11D2-B27A-00A0C9223196}
inline constexpr GUID kIIDKsControl = {0x28F54685, 0x06FD, 0x11D2, {0xB2, 0x7A, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};

} // namespace veltmf
