// The filter's registration record, shared by the server registration and
// the video capture device registration.
#pragma once

#include "dshow/kit.h"

namespace tamsel {

// One output pin named "Output" of any video subtype.
extern const AMOVIESETUP_PIN kCapturePin;

// The record of this build's channel; defined by the per-build source.
const AMOVIESETUP_FILTER& FilterSetup();

// When the property page's registered module file is gone (a channel deleted
// without unregistering), points the page at this module.
void RepairPageRegistration();

} // namespace tamsel
