// What the Wine a test runs under cannot do, so that a test of ours skips
// with the reason instead of dying in Wine's own code.
#pragma once

#include <cstdlib>
#include <cstring>

// In the x86 VM (scripts/x86vm, VELT_X86VM=1), 32-bit programs run in Wine
// 8.0's experimental WoW64 mode, where setting the text of an edit control
// crashes inside Wine (a null read in uniscribe's ScriptString_pSize under
// EDIT_CalcLineWidth_SL): a five-line program that creates an EDIT window and
// calls SetDlgItemInt dies the same way there, and its 64-bit build does not.
inline const char* EditControlsUnusableHere()
{
    if (sizeof(void*) != 4)
        return nullptr;
    const char* vm = std::getenv("VELT_X86VM");
    if (!vm || std::strcmp(vm, "1") != 0)
        return nullptr;
    return "32-bit edit controls crash inside Wine 8.0's experimental WoW64 mode (the x86 VM)";
}
