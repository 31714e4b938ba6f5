// A small block writer for the tests: creates a named shared video block
// the way the renderer does and writes its header and frame.
#pragma once

#include <windows.h>

#include "shared/FrameRecord.h"
#include "shared/SharedVideoHeader.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace tamseltest {

class TestWriter
{
public:
    TestWriter(const std::wstring& name, uint64_t size)
    {
        m_mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, static_cast<DWORD>(size >> 32),
                                       static_cast<DWORD>(size), name.c_str());
        if (m_mapping)
            m_view = static_cast<uint8_t*>(MapViewOfFile(m_mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
        m_size = size;
    }
    ~TestWriter() { Close(); }
    TestWriter(const TestWriter&) = delete;
    TestWriter& operator=(const TestWriter&) = delete;

    bool Ok() const { return m_view != nullptr; }
    void Close()
    {
        if (m_view)
            UnmapViewOfFile(m_view);
        if (m_mapping)
            CloseHandle(m_mapping);
        m_view = nullptr;
        m_mapping = nullptr;
    }

    SharedVideoHeader& Header() { return *reinterpret_cast<SharedVideoHeader*>(m_view); }
    uint8_t* Frame() { return m_view + sharedvideo::kFrameOffset; }
    uint64_t FrameCapacity() const { return m_size - sharedvideo::kFrameOffset; }

    void Publish(const GUID& subtype, uint32_t frameSize, uint16_t width, int16_t height, uint16_t bitCount,
                 uint16_t compression = 0)
    {
        SharedVideoHeader& h = Header();
        h.subtype = subtype;
        h.frameSize = frameSize;
        h.width = width;
        h.height = height;
        h.planes = 1;
        h.bitCount = bitCount;
        h.compression = compression;
    }

    // A frame whose every byte tells where it is and which frame it is.
    void WritePattern(uint32_t length, uint8_t seed)
    {
        for (uint32_t i = 0; i < length; ++i)
            Frame()[i] = static_cast<uint8_t>(i * 7 + seed);
    }

    // The frame record of a writer that states whole frames.
    SharedFrameRecord& Record() { return *sharedvideo::FrameRecordOf(m_view); }
    void StartRecord(uint32_t intervalUs) { sharedvideo::StartFrameRecord(&Record(), intervalUs); }
    // One frame whose every byte is `value`, written in two halves with a
    // pause between them, as a slow writer would.
    void WriteRecordedFrame(uint32_t length, uint8_t value, uint32_t intervalUs, DWORD pauseMs = 2)
    {
        const uint32_t odd = sharedvideo::BeginFrameWrite(&Record());
        std::memset(Frame(), value, length / 2);
        Sleep(pauseMs);
        std::memset(Frame() + length / 2, value, length - length / 2);
        sharedvideo::EndFrameWrite(&Record(), odd, intervalUs);
    }

private:
    HANDLE m_mapping = nullptr;
    uint8_t* m_view = nullptr;
    uint64_t m_size = 0;
};

// A block name no other test or process uses.
inline std::wstring UniqueBlockName(const wchar_t* tag)
{
    static LONG counter = 0;
    return std::wstring(L"Global\\VeltTest_") + tag + L"_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
           std::to_wstring(InterlockedIncrement(&counter));
}

inline const GUID kYuy2 = {0x32595559, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

} // namespace tamseltest
