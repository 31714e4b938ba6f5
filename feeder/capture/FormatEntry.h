// The texts of a camera's stream capabilities ("1920x1080 YUY2",
// "640x-480 RGB24", "1920x1080 YUY2 Inf2", "???").
#pragma once

#include <dshow.h>

#include <QString>
#include <QStringList>

// Entry for one capability's media type; "???" when it is not a readable
// VIDEOINFOHEADER or VIDEOINFOHEADER2 format.
QString formatEntry(const AM_MEDIA_TYPE& mediaType);

// One entry per capability of the filter's first pin, in capability order;
// a failure ends the list with the entries made so far.
QStringList formatEntries(IBaseFilter* filter);
