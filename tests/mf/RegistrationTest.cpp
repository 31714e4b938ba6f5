// VeltMFCamera.dll registered with regsvr32 (the fixture): each channel's
// class is an in-process server of either threading model that COM creates
// as a media source, as the Frame Server will.
#include "tests/mf/MFTestSupport.h"

using namespace mftest;

namespace {

class MFRegistration : public MFTest
{};

TEST_F(MFRegistration, EveryChannelsClassIsCreatedByComAsAMediaSource)
{
    for (const veltmf::MFChannel& channel : veltmf::kMFChannels) {
        SCOPED_TRACE(channel.channel);
        wchar_t clsid[40] = {};
        StringFromGUID2(channel.clsid, clsid, 40);
        const std::wstring key = std::wstring(L"CLSID\\") + clsid + L"\\InprocServer32";
        wchar_t model[32] = {};
        DWORD size = sizeof model;
        ASSERT_EQ(RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), L"ThreadingModel", RRF_RT_REG_SZ, nullptr, model, &size),
                  ERROR_SUCCESS);
        EXPECT_STREQ(model, L"Both");
        ComPtr<IMFMediaSourceEx> source;
        ASSERT_EQ(CoCreateInstance(channel.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&source)), S_OK);
        ComPtr<IMFPresentationDescriptor> presentation;
        EXPECT_EQ(source->CreatePresentationDescriptor(&presentation), S_OK);
        EXPECT_EQ(source->Shutdown(), S_OK);
    }
}

} // namespace
