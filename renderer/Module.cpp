// The factory template and filter record of the "SharedMem server" renderer;
// the kit brings its entry point and registration (velt_filter_module).
#include "dshow/kit.h"

#include <uuids.h>

#include "renderer/RendererIds.h"
#include "renderer/SharedMemRenderer.h"

namespace {

const AMOVIESETUP_MEDIATYPE kInputTypes[] = {
    {&MEDIATYPE_Video, &MEDIASUBTYPE_NULL},
};

const AMOVIESETUP_PIN kPins[] = {
    {L"Input", TRUE, FALSE, FALSE, FALSE, &CLSID_NULL, nullptr, 1, kInputTypes},
};

// Never picked by intelligent connect: the feeder adds it by name.
const AMOVIESETUP_FILTER kFilter = {
    &CLSID_SharedMemRenderer, sharedmem::kSharedMemRendererName, MERIT_DO_NOT_USE, 1, kPins,
};

} // namespace

CFactoryTemplate g_Templates[] = {
    {sharedmem::kSharedMemRendererName, &CLSID_SharedMemRenderer, sharedmem::CSharedMemRenderer::CreateInstance,
     nullptr, &kFilter},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
