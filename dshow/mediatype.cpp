/*
 * Manages what an AM_MEDIA_TYPE owns: a format block in COM task memory and a counted pUnk.
 * CopyMediaType and FreeMediaType carry the ownership rules; CreateMediaType and DeleteMediaType
 * add the allocation of the structure itself. CMediaType wraps the same pair, with its copying
 * constructors and assignments going through Set and its destructor through FreeMediaType. Its
 * format methods keep pbFormat and cbFormat in step by way of ResizeFormatBuffer and
 * ResetFormatBuffer.
 */
#include "dshow/mediatype.h"
#include <cstring>
#include <uuids.h>

void WINAPI FreeMediaType(AM_MEDIA_TYPE& type)
{
    if (type.cbFormat != 0 || type.pbFormat)
        CoTaskMemFree(type.pbFormat);
    // Clearing the fields makes a second call on the same structure harmless.
    type.cbFormat = 0;
    type.pbFormat = nullptr;
    if (type.pUnk) {
        type.pUnk->Release();
        type.pUnk = nullptr;
    }
}

void WINAPI DeleteMediaType(AM_MEDIA_TYPE* type)
{
    if (!type)
        return;
    FreeMediaType(*type);
    CoTaskMemFree(type);
}

HRESULT WINAPI CopyMediaType(AM_MEDIA_TYPE* target, const AM_MEDIA_TYPE* source)
{
    if (!target || !source)
        return E_POINTER;
    *target = *source;
    if (source->cbFormat != 0 && source->pbFormat) {
        target->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(source->cbFormat));
        if (!target->pbFormat) {
            // The structure assignment above also copied pUnk, for which no reference was taken
            // yet. Clearing it keeps a later FreeMediaType from releasing the source's reference.
            target->cbFormat = 0;
            target->pUnk = nullptr;
            return E_OUTOFMEMORY;
        }
        memcpy(target->pbFormat, source->pbFormat, source->cbFormat);
    } else {
        // A length without a block, or a block without a length, is copied as no format at all.
        target->cbFormat = 0;
        target->pbFormat = nullptr;
    }
    if (target->pUnk)
        target->pUnk->AddRef();
    return S_OK;
}

AM_MEDIA_TYPE* WINAPI CreateMediaType(const AM_MEDIA_TYPE* source)
{
    if (!source)
        return nullptr;
    auto* type = static_cast<AM_MEDIA_TYPE*>(CoTaskMemAlloc(sizeof(AM_MEDIA_TYPE)));
    if (!type)
        return nullptr;
    if (FAILED(CopyMediaType(type, source))) {
        // A failed copy leaves nothing owned in the structure, so freeing its memory is enough.
        CoTaskMemFree(type);
        return nullptr;
    }
    return type;
}

CMediaType::CMediaType()
{
    InitMediaType();
}

CMediaType::CMediaType(const GUID* type)
{
    InitMediaType();
    majortype = *type;
}

CMediaType::CMediaType(const AM_MEDIA_TYPE& type, HRESULT* phr)
{
    InitMediaType();
    HRESULT hr = Set(type);
    // phr is written only on failure, so an error already stored there survives a successful
    // construction.
    if (phr && FAILED(hr))
        *phr = hr;
}

CMediaType::CMediaType(const CMediaType& type, HRESULT* phr) : AM_MEDIA_TYPE()
{
    InitMediaType();
    HRESULT hr = Set(type);
    if (phr && FAILED(hr))
        *phr = hr;
}

CMediaType::~CMediaType()
{
    FreeMediaType(*this);
}

CMediaType& CMediaType::operator=(const CMediaType& type)
{
    // The operator cannot report a failure: when memory runs out the object ends up empty. Call
    // Set directly where the result matters.
    Set(type);
    return *this;
}

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& type)
{
    Set(type);
    return *this;
}

HRESULT CMediaType::Set(const CMediaType& type)
{
    return Set(static_cast<const AM_MEDIA_TYPE&>(type));
}

// The local copy is a plain structure with no destructor, so the closing assignment hands its
// format block and pUnk reference to this object without a second AddRef or a double free.
HRESULT CMediaType::Set(const AM_MEDIA_TYPE& type)
{
    if (&type == this)
        return S_OK;
    // Copy first: `type` may share the pUnk that freeing would release.
    AM_MEDIA_TYPE copy;
    HRESULT hr = CopyMediaType(&copy, &type);
    FreeMediaType(*this);
    if (FAILED(hr)) {
        InitMediaType();
        return hr;
    }
    *static_cast<AM_MEDIA_TYPE*>(this) = copy;
    return S_OK;
}

BOOL CMediaType::operator==(const CMediaType& type) const
{
    // Sample size, the compression flags and pUnk take no part in the comparison.
    return IsEqualGUID(majortype, type.majortype) && IsEqualGUID(subtype, type.subtype) &&
           IsEqualGUID(formattype, type.formattype) && cbFormat == type.cbFormat &&
           (cbFormat == 0 || memcmp(pbFormat, type.pbFormat, cbFormat) == 0);
}

BOOL CMediaType::operator!=(const CMediaType& type) const
{
    return !(*this == type);
}

BOOL CMediaType::IsValid() const
{
    return !IsEqualGUID(majortype, GUID_NULL);
}

void CMediaType::SetSampleSize(ULONG size)
{
    // Zero stands for variable-sized samples. lSampleSize then keeps its old value, but
    // GetSampleSize reports 0.
    if (size == 0) {
        SetVariableSize();
    } else {
        bFixedSizeSamples = TRUE;
        lSampleSize = size;
    }
}

// `format` must not point into this object's own block, which is freed before the copy when the
// length changes.
BOOL CMediaType::SetFormat(const BYTE* format, ULONG length)
{
    BYTE* buffer = AllocFormatBuffer(length);
    if (!buffer && length != 0)
        return FALSE;
    if (length)
        memcpy(buffer, format, length);
    return TRUE;
}

void CMediaType::ResetFormatBuffer()
{
    if (pbFormat)
        CoTaskMemFree(pbFormat);
    pbFormat = nullptr;
    cbFormat = 0;
}

BYTE* CMediaType::AllocFormatBuffer(ULONG length)
{
    return ResizeFormatBuffer(length, false);
}

BYTE* CMediaType::ReallocFormatBuffer(ULONG length)
{
    return ResizeFormatBuffer(length, true);
}

BYTE* CMediaType::ResizeFormatBuffer(ULONG length, bool keepContents)
{
    if (length == 0) {
        ResetFormatBuffer();
        return nullptr;
    }
    if (pbFormat && cbFormat == length)
        return pbFormat;
    // The new block is allocated before the old one goes, so a failure leaves the current format
    // intact. With keepContents, going from 40 to 100 bytes copies 40 and leaves 60 undefined;
    // going from 100 to 40 copies the first 40.
    auto* buffer = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (!buffer)
        return nullptr;
    if (keepContents && pbFormat)
        memcpy(buffer, pbFormat, cbFormat < length ? cbFormat : length);
    ResetFormatBuffer();
    pbFormat = buffer;
    cbFormat = length;
    return buffer;
}

void CMediaType::InitMediaType()
{
    // Overwrites pbFormat and pUnk without freeing them, so whatever they own must be released
    // first, as Set does.
    memset(static_cast<AM_MEDIA_TYPE*>(this), 0, sizeof(AM_MEDIA_TYPE));
    lSampleSize = 1;
    bFixedSizeSamples = TRUE;
}

BOOL CMediaType::IsPartiallySpecified() const
{
    // A null subtype alone does not count: with major and format types set, the type is treated as
    // fully specified.
    return IsEqualGUID(majortype, GUID_NULL) || IsEqualGUID(formattype, GUID_NULL);
}

// GUID_NULL in `partial` is a wildcard for that field. The format block is compared only when
// `partial` names a format type, and then it must match byte for byte.
BOOL CMediaType::MatchesPartial(const CMediaType* partial) const
{
    if (!IsEqualGUID(partial->majortype, GUID_NULL) && !IsEqualGUID(majortype, partial->majortype))
        return FALSE;
    if (!IsEqualGUID(partial->subtype, GUID_NULL) && !IsEqualGUID(subtype, partial->subtype))
        return FALSE;
    if (!IsEqualGUID(partial->formattype, GUID_NULL)) {
        if (!IsEqualGUID(formattype, partial->formattype))
            return FALSE;
        if (cbFormat != partial->cbFormat)
            return FALSE;
        if (cbFormat && memcmp(pbFormat, partial->pbFormat, cbFormat) != 0)
            return FALSE;
    }
    return TRUE;
}
