/*
 * Presents a filter's setup record as a REGFILTER2 without copying its pins.
 */
#include "dshow/setup.h"

REGFILTER2 RegFilter2FromSetup(const AMOVIESETUP_FILTER& filter)
{
    // Compares sizes only; the cast below also needs matching field order.
    static_assert(sizeof(AMOVIESETUP_PIN) == sizeof(REGFILTERPINS), "pin records must match");
    REGFILTER2 rf2 = {};
    rf2.dwVersion = 1;
    rf2.dwMerit = filter.dwMerit;
    rf2.cPins = filter.nPins;
    rf2.rgPins = reinterpret_cast<const REGFILTERPINS*>(filter.lpPin);
    return rf2;
}
