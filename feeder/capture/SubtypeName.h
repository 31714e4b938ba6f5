// The short name of a media subtype that ends a camera's format entry, for
// example "YUY2". Format entries are stored in the settings file, so these
// names are part of the stored format and never change.
#pragma once

#include <guiddef.h>

// The display name of the subtype, or "" when it is not in the table.
const char* subtypeName(const GUID& subtype);
