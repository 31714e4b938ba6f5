/* The feeder's version and build number, shared by the version block of the
   Windows resources and by the program's own texts. Plain C macros, so the
   resource compiler can read them too. */
#pragma once

#define ORVANE_VERSION_MAJOR 1
#define ORVANE_VERSION_MINOR 3
#define ORVANE_VERSION_PATCH 2
#define ORVANE_VERSION_TEXT "1.3.2"
#define ORVANE_BUILD_NUMBER 20260710
#define ORVANE_BUILD_TEXT "20260710"
