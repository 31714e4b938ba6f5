// Helpers of the Media Foundation source tests: the built VeltMFCamera.dll
// loaded by path (no registration), sources of a channel reading a given
// block, and source readers over them.
#pragma once

#include <windows.h>
#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include "mfsource/MFChannels.h"
#include "tests/support/ComTest.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mftest {

using Microsoft::WRL::ComPtr;

// The module, loaded once per test program from the build tree.
class SourceModule
{
public:
    static SourceModule& Instance()
    {
        static SourceModule module;
        return module;
    }
    bool Loaded() const { return m_module && m_getClassObject && m_canUnloadNow; }
    HRESULT GetClassObject(REFCLSID clsid, IClassFactory** factory) const
    {
        return m_getClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(factory));
    }
    // S_OK once every object of the module is gone.
    HRESULT CanUnloadNow() const { return m_canUnloadNow(); }

private:
    SourceModule()
    {
        wchar_t path[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, path, MAX_PATH);
        std::wstring dir(path);
        dir.resize(dir.find_last_of(L"\\/") + 1);
        m_module = LoadLibraryW((dir + L"..\\..\\mfsource\\VeltMFCamera.dll").c_str());
        if (!m_module)
            return;
        m_getClassObject = reinterpret_cast<decltype(m_getClassObject)>(
            reinterpret_cast<void*>(GetProcAddress(m_module, "DllGetClassObject")));
        m_canUnloadNow = reinterpret_cast<decltype(m_canUnloadNow)>(
            reinterpret_cast<void*>(GetProcAddress(m_module, "DllCanUnloadNow")));
    }
    HMODULE m_module = nullptr;
    HRESULT(WINAPI* m_getClassObject)(REFCLSID, REFIID, void**) = nullptr;
    HRESULT(WINAPI* m_canUnloadNow)() = nullptr;
};

// COM and Media Foundation for each test.
class MFTest : public ComTest
{
protected:
    void SetUp() override
    {
        ComTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_EQ(MFStartup(MF_VERSION, MFSTARTUP_FULL), S_OK);
        ASSERT_TRUE(SourceModule::Instance().Loaded());
    }
    // Source readers let go of their sources on Media Foundation's own
    // threads; each test waits for that before Media Foundation shuts down,
    // so no thread is still inside the module when the program ends, and a
    // test that leaves an object alive says so.
    void TearDown() override
    {
        bool idle = false;
        for (int i = 0; i < 250 && !idle; ++i) {
            idle = SourceModule::Instance().CanUnloadNow() == S_OK;
            if (!idle)
                Sleep(20);
        }
        EXPECT_TRUE(idle) << "objects of the module are still alive after the test";
        MFShutdown();
        ComTest::TearDown();
    }
};

// A source of `channel`, reading `blockName` when one is given.
inline ComPtr<IMFMediaSource> CreateSource(int channel, const std::wstring& blockName = std::wstring())
{
    ComPtr<IClassFactory> factory;
    if (FAILED(SourceModule::Instance().GetClassObject(veltmf::kMFChannels[channel - 1].clsid, &factory)))
        return nullptr;
    ComPtr<IMFMediaSource> source;
    if (FAILED(factory->CreateInstance(nullptr, IID_PPV_ARGS(&source))))
        return nullptr;
    if (!blockName.empty()) {
        ComPtr<IMFMediaSourceEx> ex;
        ComPtr<IMFAttributes> attributes;
        if (FAILED(source.As(&ex)) || FAILED(ex->GetSourceAttributes(&attributes)) ||
            FAILED(attributes->SetString(veltmf::kBlockNameAttribute, blockName.c_str())))
            return nullptr;
    }
    return source;
}

inline ComPtr<IMFSourceReader> CreateReader(IMFMediaSource* source)
{
    ComPtr<IMFSourceReader> reader;
    if (FAILED(MFCreateSourceReaderFromMediaSource(source, nullptr, &reader)))
        return nullptr;
    return reader;
}

struct Frame
{
    HRESULT hr = E_FAIL;
    LONGLONG time = -1;
    LONGLONG duration = -1;
    std::vector<uint8_t> bytes;
};

inline Frame ReadFrame(IMFSourceReader* reader)
{
    Frame frame;
    DWORD index = 0, flags = 0;
    ComPtr<IMFSample> sample;
    frame.hr = reader->ReadSample(MF_SOURCE_READER_FIRST_VIDEO_STREAM, 0, &index, &flags, &frame.time, &sample);
    if (FAILED(frame.hr))
        return frame;
    if (!sample) {
        frame.hr = E_UNEXPECTED;
        return frame;
    }
    sample->GetSampleDuration(&frame.duration);
    ComPtr<IMFMediaBuffer> buffer;
    if (FAILED(sample->ConvertToContiguousBuffer(&buffer))) {
        frame.hr = E_UNEXPECTED;
        return frame;
    }
    BYTE* data = nullptr;
    DWORD length = 0;
    if (SUCCEEDED(buffer->Lock(&data, nullptr, &length))) {
        frame.bytes.assign(data, data + length);
        buffer->Unlock();
    }
    return frame;
}

struct NativeType
{
    GUID subtype;
    UINT32 width;
    UINT32 height;
    UINT32 sampleSize;
};

inline std::vector<NativeType> NativeTypes(IMFSourceReader* reader)
{
    std::vector<NativeType> types;
    for (DWORD i = 0;; ++i) {
        ComPtr<IMFMediaType> type;
        if (reader->GetNativeMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, i, &type) != S_OK)
            break;
        NativeType t{};
        type->GetGUID(MF_MT_SUBTYPE, &t.subtype);
        MFGetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, &t.width, &t.height);
        t.sampleSize = MFGetAttributeUINT32(type.Get(), MF_MT_SAMPLE_SIZE, 0);
        types.push_back(t);
    }
    return types;
}

// Makes the first native type of `subtype` current: tests of the block's
// own bytes ask for its type, as a client that wants them does.
inline ::testing::AssertionResult SelectNativeType(IMFSourceReader* reader, const GUID& subtype)
{
    for (DWORD i = 0;; ++i) {
        ComPtr<IMFMediaType> type;
        if (reader->GetNativeMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, i, &type) != S_OK)
            return ::testing::AssertionFailure() << "no native type of that subtype";
        GUID native{};
        type->GetGUID(MF_MT_SUBTYPE, &native);
        if (!IsEqualGUID(native, subtype))
            continue;
        const HRESULT hr = reader->SetCurrentMediaType(MF_SOURCE_READER_FIRST_VIDEO_STREAM, nullptr, type.Get());
        if (FAILED(hr))
            return ::testing::AssertionFailure() << "SetCurrentMediaType: 0x" << std::hex << hr;
        return ::testing::AssertionSuccess();
    }
}

// Every source and stream of the module is gone (no reference leaked).
inline ::testing::AssertionResult ModuleIsIdle()
{
    // The reader lets go of the source on its own threads: give it a moment.
    for (int i = 0; i < 100; ++i) {
        if (SourceModule::Instance().CanUnloadNow() == S_OK)
            return ::testing::AssertionSuccess();
        Sleep(20);
    }
    return ::testing::AssertionFailure() << "objects of the module are still alive";
}

} // namespace mftest
