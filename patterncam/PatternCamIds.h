// Identity of the pattern camera, for registration and for programs that
// create it directly.
#pragma once

#include "shared/VeltIds.h" // CLSID_PatternCamera

namespace patterncam {

// The friendly name under which capture device lists show it.
inline constexpr wchar_t kPatternCameraName[] = L"Pattern camera";

} // namespace patterncam
