// Media types: CMediaType owns its format block (task memory) and pUnk; the
// free functions handle AM_MEDIA_TYPE the way COM callers expect.
#pragma once

#include <windows.h>
#include <dshow.h>

class CMediaType : public AM_MEDIA_TYPE
{
public:
    CMediaType();
    explicit CMediaType(const GUID* majortype);
    CMediaType(const AM_MEDIA_TYPE& type, HRESULT* phr = nullptr);
    CMediaType(const CMediaType& type, HRESULT* phr = nullptr);
    ~CMediaType();

    CMediaType& operator=(const CMediaType& type);
    CMediaType& operator=(const AM_MEDIA_TYPE& type);
    BOOL operator==(const CMediaType& type) const;
    BOOL operator!=(const CMediaType& type) const;

    // Deep copies; E_OUTOFMEMORY leaves this type empty.
    HRESULT Set(const CMediaType& type);
    HRESULT Set(const AM_MEDIA_TYPE& type);

    BOOL IsValid() const;

    const GUID* Type() const { return &majortype; }
    void SetType(const GUID* type) { majortype = *type; }
    const GUID* Subtype() const { return &subtype; }
    void SetSubtype(const GUID* type) { subtype = *type; }
    const GUID* FormatType() const { return &formattype; }
    void SetFormatType(const GUID* type) { formattype = *type; }

    BOOL IsFixedSize() const { return bFixedSizeSamples; }
    BOOL IsTemporalCompressed() const { return bTemporalCompression; }
    ULONG GetSampleSize() const { return IsFixedSize() ? lSampleSize : 0; }
    void SetSampleSize(ULONG size);
    void SetVariableSize() { bFixedSizeSamples = FALSE; }
    void SetTemporalCompression(BOOL compressed) { bTemporalCompression = compressed; }

    BYTE* Format() const { return pbFormat; }
    ULONG FormatLength() const { return cbFormat; }
    // Replaces the format block with a copy of `length` bytes.
    BOOL SetFormat(const BYTE* format, ULONG length);
    void ResetFormatBuffer();
    // A format block of `length` bytes (contents undefined), or null.
    BYTE* AllocFormatBuffer(ULONG length);
    // Resizes the format block keeping its leading bytes, or null.
    BYTE* ReallocFormatBuffer(ULONG length);
    // Both of the above: a block of `length` bytes, optionally keeping the old contents.
    BYTE* ResizeFormatBuffer(ULONG length, bool keepContents);

    void InitMediaType();
    BOOL MatchesPartial(const CMediaType* partial) const;
    BOOL IsPartiallySpecified() const;
};

// A task-memory AM_MEDIA_TYPE copied from `source`, freed with DeleteMediaType.
AM_MEDIA_TYPE* WINAPI CreateMediaType(const AM_MEDIA_TYPE* source);
// Frees the format block and pUnk, then the structure itself.
void WINAPI DeleteMediaType(AM_MEDIA_TYPE* type);
// Frees the format block and pUnk, leaving the structure.
void WINAPI FreeMediaType(AM_MEDIA_TYPE& type);
// Deep copy into `target` (whose old contents are not freed).
HRESULT WINAPI CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source);
