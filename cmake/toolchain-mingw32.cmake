# Cross compiling for 32-bit Windows. These binaries are built and linked here
# but cannot run on these machines (no 32-bit code executes), so no emulator.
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
