# Cross compiling for 32-bit Windows. The programs run under 64-bit Wine in its
# WoW64 mode (32-bit code inside the 64-bit Wine process), which scripts/setup
# prepares and scripts/wine-run uses.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(VELT_MINGW_TRIPLE i686-w64-mingw32)

set(CMAKE_C_COMPILER   ${VELT_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELT_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${VELT_MINGW_TRIPLE}-windres)

# An x86 Qt is optional: the feeder is built only when one is given here.
set(VELT_QT_PREFIX "" CACHE PATH "Qt for the x86 Windows target (optional)")
set(CMAKE_FIND_ROOT_PATH /usr/${VELT_MINGW_TRIPLE} ${VELT_QT_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(QT_HOST_PATH /usr CACHE PATH "")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")

# Every Windows program of ours runs under Wine, inside this build tree's own prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
