/*
 * Turns the stream capabilities of a camera's first pin into one text each. formatEntries goes
 * from the filter to its pin and on to IAMStreamConfig, fetches each capability by index and hands
 * the media type to formatEntry, which locates the bitmap header and prints size and subtype. A
 * capability that cannot be read still takes its place in the list, so that later entries keep
 * their index.
 */
#include "feeder/capture/FormatEntry.h"

#include "feeder/capture/TaskMemory.h"
#include "feeder/capture/SubtypeName.h"

#include <dvdmedia.h>
#include <wrl/client.h>

#include <cstddef>
#include <memory>

using Microsoft::WRL::ComPtr;

namespace {

const QString kUnreadable = QStringLiteral("???");

// The bitmap header inside a video format block, or null when the block is
// of another type or too short to hold it.
const BITMAPINFOHEADER* bitmapHeader(const AM_MEDIA_TYPE& type, bool& isInfo2)
{
    if (!type.pbFormat)
        return nullptr;
    size_t offset = 0;
    if (IsEqualGUID(type.formattype, FORMAT_VideoInfo)) {
        offset = offsetof(VIDEOINFOHEADER, bmiHeader);
        isInfo2 = false;
    } else if (IsEqualGUID(type.formattype, FORMAT_VideoInfo2)) {
        offset = offsetof(VIDEOINFOHEADER2, bmiHeader);
        isInfo2 = true;
    } else {
        return nullptr;
    }
    // A camera's claimed format type is not trusted beyond the bytes it gave.
    if (type.cbFormat < offset + sizeof(BITMAPINFOHEADER))
        return nullptr;
    // The bitmap header takes 40 bytes and starts at offset 48 or 72, so a block that gets here
    // has at least 88 or 112 bytes.
    return reinterpret_cast<const BITMAPINFOHEADER*>(type.pbFormat + offset);
}

} // namespace

QString formatEntry(const AM_MEDIA_TYPE& mediaType)
{
    bool isInfo2 = false;
    const BITMAPINFOHEADER* header = bitmapHeader(mediaType, isInfo2);
    if (!header)
        return kUnreadable;
    // The height keeps its sign, and a subtype missing from the table leaves a trailing space, as
    // in "1280x720 ".
    QString entry = QStringLiteral("%1x%2 %3")
                        .arg(header->biWidth)
                        .arg(header->biHeight)
                        .arg(QString::fromLatin1(subtypeName(mediaType.subtype)));
    if (isInfo2)
        entry += QStringLiteral(" Inf2");
    return entry;
}

QStringList formatEntries(IBaseFilter* filter)
{
    QStringList entries;
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(&pins)) || FAILED(pins->Reset()))
        return entries;
    ComPtr<IPin> pin;
    if (pins->Next(1, &pin, nullptr) != S_OK || !pin)
        return entries;

    ComPtr<IAMStreamConfig> config;
    if (FAILED(pin.As(&config)))
        return entries;
    pin.Reset();

    int count = 0;
    int size = 0;
    if (FAILED(config->GetNumberOfCapabilities(&count, &size)))
        return entries;
    // One block serves all rounds of the loop: GetStreamCaps has to write its structure somewhere,
    // but the contents are not read.
    TaskMemBlock scratch = allocateStreamCaps(size);
    if (!scratch)
        return entries;

    for (int k = 0; k < count; ++k) {
        AM_MEDIA_TYPE* type = nullptr;
        QString entry = kUnreadable;
        if (SUCCEEDED(config->GetStreamCaps(k, &type, static_cast<BYTE*>(scratch.get()))) && type) {
            entry = formatEntry(*type);
            // The format block goes first, because its address is stored in the structure freed
            // next.
            CoTaskMemFree(type->pbFormat);
            CoTaskMemFree(type);
        }
        entries.append(entry);
    }
    return entries;
}
