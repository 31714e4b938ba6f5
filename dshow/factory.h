// Module plumbing: the factory templates a module lists, the class factory,
// DllGetClassObject / DllCanUnloadNow and the DLL entry routine.
#pragma once

#include <windows.h>
#include "dshow/setup.h"
#include "dshow/unknown.h"

typedef CUnknown*(CALLBACK* LPFNNewCOMObject)(LPUNKNOWN pUnkOuter, HRESULT* phr);
typedef void(CALLBACK* LPFNInitRoutine)(BOOL bLoading, const CLSID* rclsid);

class CFactoryTemplate
{
public:
    const WCHAR* m_Name;
    const CLSID* m_ClsID;
    LPFNNewCOMObject m_lpfnNew;
    LPFNInitRoutine m_lpfnInit;
    const AMOVIESETUP_FILTER* m_pAMovieSetup_Filter;

    BOOL IsClassID(REFCLSID rclsid) const { return IsEqualCLSID(*m_ClsID, rclsid); }
    CUnknown* CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) const { return m_lpfnNew(pUnk, phr); }
};

// Defined by the module that links the kit.
extern CFactoryTemplate g_Templates[];
extern int g_cTemplates;

// The module instance, recorded by DllEntryPoint on process attach.
extern HINSTANCE g_hInst;

// Called by the kit's DllMain (dshow/dllmain.cpp): records the module instance and runs the
// templates' initialisation routines on attach and detach.
extern "C" BOOL WINAPI DllEntryPoint(HINSTANCE hInstance, ULONG ulReason, LPVOID pv);

// DllGetClassObject and DllCanUnloadNow are defined by the kit (declared by
// <objbase.h>); velt_filter_module (cmake/VeltBuild.cmake) links a module's
// DllMain in and exports these with DllRegisterServer/DllUnregisterServer.
