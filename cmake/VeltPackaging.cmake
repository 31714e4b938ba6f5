# The Windows setup program: install() rules that lay out the installed
# folder, and CPack's NSIS generator with our own script template
# (packaging/NSIS.template.in). Only the x64 build makes the package; it takes
# the x86 modules from the win32 build tree (VELT_X86_BUILD_DIR).
#
# Installed layout:
#   Orvane.exe, its Qt and mingw runtime DLLs, platforms/, styles/,
#   imageformats/, Dromel_*.qm, translations/qt_*.qm   the feeder
#   x64/chN/Tamsel.dll                                 x64 virtual cameras
#   x64/SharedMemRenderer.dll                          x64 renderer
#   x64/PatternCam.dll                                 pattern camera (optional)
#   x64/VeltMFCamera.dll, x86/VeltMFCamera.dll         Media Foundation sources
#   x64/vcamctl.exe                                    Windows 11 camera registration
#   x64/VeltBlocks.exe                                 the block service
#   x86/chN/Tamsel.dll                                 x86 virtual cameras
if(NOT CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64" OR NOT TARGET Orvane)
  return()
endif()

set(VELT_X86_BUILD_DIR ${CMAKE_SOURCE_DIR}/build/win32 CACHE PATH
  "Build tree of the win32 preset whose x86 modules go into the setup program")

# The feeder: its runnable folder, which the build assembles beside Orvane.exe.
install(DIRECTORY ${ORVANE_DIR}/ DESTINATION . COMPONENT feeder
  FILES_MATCHING PATTERN "*.exe" PATTERN "*.dll" PATTERN "*.qm")
# Qt's own German messages (Debian's qt6-translations-l10n); qt_de loads
# qtbase_de from its own folder. A deployed Qt looks in translations/ beside
# its DLLs.
set(qt_translations_dir /usr/share/qt6/translations)
foreach(qm qt_de.qm qtbase_de.qm)
  if(EXISTS ${qt_translations_dir}/${qm})
    install(FILES ${qt_translations_dir}/${qm} DESTINATION translations COMPONENT feeder)
  else()
    message(STATUS "Packaging: ${qt_translations_dir}/${qm} is missing (qt6-translations-l10n)")
  endif()
endforeach()

foreach(channel RANGE 1 8)
  install(FILES $<TARGET_FILE:tamsel_ch${channel}> DESTINATION x64/ch${channel} COMPONENT cameras)
endforeach()
install(FILES $<TARGET_FILE:sharedmem_renderer> DESTINATION x64 COMPONENT cameras)
install(FILES $<TARGET_FILE:patterncam> DESTINATION x64 COMPONENT pattern)
install(FILES $<TARGET_FILE:veltmf_camera> DESTINATION x64 COMPONENT cameras)
install(PROGRAMS $<TARGET_FILE:vcamctl> $<TARGET_FILE:veltblocks> DESTINATION x64 COMPONENT cameras)

# The x86 cameras come from the other build tree: say how to make them when
# they are missing, rather than a bare "cannot find".
install(CODE "
  foreach(channel RANGE 1 8)
    if(NOT EXISTS \"${VELT_X86_BUILD_DIR}/camera/ch\${channel}/Tamsel.dll\")
      message(FATAL_ERROR \"The x86 cameras are not built in ${VELT_X86_BUILD_DIR}: run 'bash scripts/package' (or build the win32 preset first)\")
    endif()
  endforeach()
  if(NOT EXISTS \"${VELT_X86_BUILD_DIR}/mfsource/VeltMFCamera.dll\")
    message(FATAL_ERROR \"The x86 Media Foundation sources are not built in ${VELT_X86_BUILD_DIR}: run 'bash scripts/package'\")
  endif()" COMPONENT cameras_x86)
foreach(channel RANGE 1 8)
  install(FILES ${VELT_X86_BUILD_DIR}/camera/ch${channel}/Tamsel.dll
    DESTINATION x86/ch${channel} COMPONENT cameras_x86)
endforeach()
install(FILES ${VELT_X86_BUILD_DIR}/mfsource/VeltMFCamera.dll DESTINATION x86 COMPONENT cameras_x86)

# The build keeps debug information (RelWithDebInfo); the installed files
# carry none (the symbol tables stay for the crash reporter's stack walks).
find_program(VELT_STRIP_X86 i686-w64-mingw32-strip)
install(CODE "
  set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  file(GLOB_RECURSE x64_files \"\${root}/*.exe\" \"\${root}/*.dll\")
  file(GLOB_RECURSE x86_files \"\${root}/x86/*.dll\")
  if(x86_files)
    list(REMOVE_ITEM x64_files \${x86_files})
    execute_process(COMMAND ${VELT_STRIP_X86} --strip-debug \${x86_files} COMMAND_ERROR_IS_FATAL ANY)
  endif()
  execute_process(COMMAND ${CMAKE_STRIP} --strip-debug \${x64_files} COMMAND_ERROR_IS_FATAL ANY)")

set(CPACK_GENERATOR NSIS)
set(CPACK_PACKAGE_NAME Velt)
set(CPACK_PACKAGE_VENDOR "Velt project")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_INSTALL_DIRECTORY Velt)
set(CPACK_PACKAGE_FILE_NAME Velt-${PROJECT_VERSION}-win64-setup)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
set(CPACK_NSIS_EXECUTABLE makensis)
# One package of everything; the script template makes its own sections
# (the pattern camera is the optional one).
set(CPACK_MONOLITHIC_INSTALL ON)
set(CPACK_VELT_NSIS_ICON ${CMAKE_SOURCE_DIR}/feeder/resources/Nivelo.ico)
# Our template (packaging/NSIS.template.in) is found before CPack's own.
set(CPACK_MODULE_PATH ${CMAKE_SOURCE_DIR}/packaging ${CMAKE_MODULE_PATH})
# The install tests (tests/install) run this file.
set(VELT_SETUP_PROGRAM ${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.exe)
include(CPack)
