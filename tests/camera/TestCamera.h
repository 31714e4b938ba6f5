// In-process virtual camera objects for the tests: the filter's classes are
// linked into the test program (as channel 7), so tests reach the pin's own
// operations as well as its COM interfaces.
#pragma once

#include "camera/SharedClientStream.h"
#include "camera/SharedMem.h"
#include "tests/support/ComTest.h"

#include <gtest/gtest.h>
#include <wrl/client.h>

#include <string>

namespace tamseltest {

struct TestCamera
{
    Microsoft::WRL::ComPtr<IBaseFilter> filter;
    Microsoft::WRL::ComPtr<ISharedMemConfig> config;
    tamsel::CSharedMem* object = nullptr;
    tamsel::CSharedClientStream* pin = nullptr;

    // A camera reading `blockName` (the channel's default when empty).
    explicit TestCamera(const std::wstring& blockName = L"")
    {
        HRESULT hr = S_OK;
        CUnknown* unknown = tamsel::CSharedMem::CreateInstance(nullptr, &hr);
        EXPECT_EQ(hr, S_OK);
        if (!unknown)
            return;
        unknown->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(filter.GetAddressOf()));
        filter.As(&config);
        object = static_cast<tamsel::CSharedMem*>(unknown);
        pin = object->Pin();
        if (!blockName.empty()) {
            EXPECT_EQ(config->SetBlockName(blockName.c_str()), S_OK);
        }
    }
};

} // namespace tamseltest
