/*
 * Supplies the static pin and media type records that the filter's registration record points to.
 */
#include "camera/ModuleSetup.h"

#include <uuids.h>

namespace tamsel {

namespace {
const AMOVIESETUP_MEDIATYPE kAnyVideo = {&MEDIATYPE_Video, &MEDIASUBTYPE_NULL};
}

const AMOVIESETUP_PIN kCapturePin = {
    L"Output", FALSE, TRUE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, &kAnyVideo,
};

} // namespace tamsel
