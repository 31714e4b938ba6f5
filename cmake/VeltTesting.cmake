# Tests are Windows programs run under Wine, in a prefix owned by this build
# tree (${CMAKE_BINARY_DIR}/wineprefix). scripts/wine-run is the emulator.

set(VELT_WINE_RUN ${CMAKE_SOURCE_DIR}/scripts/wine-run)
set(VELT_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
# x64 programs run under Wine everywhere; x86 ones only where the machine
# runs 32-bit code at all (Wine's WoW64 mode needs it). Some virtual machines
# do not: there x86 programs run in the x86 VM (scripts/x86vm, whose kit
# scripts/setup installs), one VM per test run; without the kit, or with
# VELT_X86VM_TESTS=0, the x86 tests are built but not registered.
set(VELT_TESTS_RUN_HERE ON)
set(VELT_X86VM OFF)
# The choice stays in the cache: a build that configures again by itself
# (after a CMakeLists.txt changed) runs without the variable in its shell and
# keeps what the tree was configured with.
if(DEFINED ENV{VELT_X86VM_TESTS})
  set(VELT_X86VM_TESTS "$ENV{VELT_X86VM_TESTS}" CACHE STRING "0: no x86 tests in the x86 VM where 32-bit code cannot run" FORCE)
endif()
execute_process(COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/x86-check
  RESULT_VARIABLE x86_check ERROR_VARIABLE x86_check_says OUTPUT_QUIET)
if(NOT x86_check EQUAL 0)
  execute_process(COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/x86vm ready RESULT_VARIABLE x86vm_ready)
  if(x86vm_ready EQUAL 0 AND NOT "${VELT_X86VM_TESTS}" STREQUAL "0")
    set(VELT_X86VM ON)
    message(STATUS "This machine runs no 32-bit code: x86 programs are tested in the x86 VM (scripts/x86vm)")
  elseif(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(VELT_TESTS_RUN_HERE OFF)
    if(x86vm_ready EQUAL 0)
      set(vm_says "VELT_X86VM_TESTS=0 leaves out the x86 VM.")
    else()
      set(vm_says "The x86 VM kit is not installed either (bash scripts/setup).")
    endif()
    message(WARNING "${x86_check_says}${vm_says} The x86 tests are built, not registered.")
  endif()
endif()

# The x86 build tree whose programs and modules the x64 suite's
# mixed-architecture cases use (both architectures in one prefix).
set(VELT_X86_TREE ${CMAKE_SOURCE_DIR}/build/win32 CACHE PATH
  "The x86 build tree whose programs and modules the mixed-architecture cases use")

# VELT_IN_X86VM runs a test command in the x86 VM (fixture "x86vm");
# its Wine prefix there is VELT_X86VM_PREFIX. VELT_TEST_LAUNCHER goes before
# every test command of this tree: in the x86 tree on such a machine every
# test runs in the VM, and its "wineprefix" fixture is the VM. Both trees use
# the x86 tree's VM and prefix: booting a VM and warming a prefix there takes
# minutes, and the fixtures hold the VM (X86VM_HOLDER) so that a run of one
# tree after the other (scripts/test, which holds it around both) finds it up.
set(VELT_TEST_LAUNCHER)
set(VELT_IN_X86VM)
if(VELT_X86VM)
  set(VELT_X86VM_CHANNEL ${VELT_X86_TREE}/x86vm/channel)
  set(VELT_X86VM_PREFIX ${VELT_X86_TREE}/x86vm/wineprefix)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(VELT_X86VM_CHANNEL ${CMAKE_BINARY_DIR}/x86vm/channel)
    set(VELT_X86VM_PREFIX ${CMAKE_BINARY_DIR}/x86vm/wineprefix)
  endif()
  set(VELT_IN_X86VM bash ${CMAKE_SOURCE_DIR}/scripts/x86vm exec ${VELT_X86VM_CHANNEL})
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(VELT_TEST_LAUNCHER ${VELT_IN_X86VM})
    set(VELT_WINEPREFIX ${VELT_X86VM_PREFIX})
    set(CMAKE_CROSSCOMPILING_EMULATOR ${VELT_IN_X86VM} ${VELT_WINE_RUN})
  endif()
endif()

# The registration tool of the build's architecture: in the (64-bit) prefix,
# 32-bit modules are registered by the 32-bit regsvr32 of syswow64.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(VELT_REGSVR32 "C:\\windows\\syswow64\\regsvr32.exe")
else()
  set(VELT_REGSVR32 regsvr32)
endif()

# GoogleTest from Debian's sources, built with the cross compiler.
set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
include(GoogleTest)

# The prefix is made once before the first test and its wineserver stopped
# after the last one.
add_executable(wine_keepalive ${CMAKE_CURRENT_LIST_DIR}/wine_keepalive.c)
velt_static_runtime(wine_keepalive)
# Windows and dialogs work when ctest runs without an X display: wine-run
# gives the prefix a virtual one.
add_executable(window_check ${CMAKE_CURRENT_LIST_DIR}/window_check.c)
velt_static_runtime(window_check)
if(VELT_TESTS_RUN_HERE)
  if(VELT_TEST_LAUNCHER)
    # The x86 VM boots and makes the prefix there; stopping it ends everything.
    add_test(NAME wineprefix.setup
      COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/x86vm start ${VELT_X86VM_CHANNEL}
        ${VELT_WINEPREFIX} $<TARGET_FILE:wine_keepalive>)
    add_test(NAME wineprefix.stop COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/x86vm stop ${VELT_X86VM_CHANNEL})
  else()
    add_test(NAME wineprefix.setup
      COMMAND ${VELT_WINE_RUN} --setup ${VELT_WINEPREFIX} $<TARGET_FILE:wine_keepalive>)
    add_test(NAME wineprefix.stop COMMAND ${VELT_WINE_RUN} --stop ${VELT_WINEPREFIX})
  endif()
  # Booting the VM and the first Wine start there take minutes on a busy machine.
  if(VELT_TEST_LAUNCHER)
    set(setup_timeout 900)
  else()
    set(setup_timeout 300)
  endif()
  set_tests_properties(wineprefix.setup PROPERTIES FIXTURES_SETUP wineprefix TIMEOUT ${setup_timeout})
  set_tests_properties(wineprefix.stop PROPERTIES FIXTURES_CLEANUP wineprefix)
  if(VELT_TEST_LAUNCHER)
    set_tests_properties(wineprefix.setup wineprefix.stop PROPERTIES ENVIRONMENT "X86VM_HOLDER=${CMAKE_BINARY_DIR}")
  endif()

  # The x64 tree's cases of both architectures, on a machine that runs no
  # 32-bit code: one x86 VM for all of them, with a prefix of its own there.
  if(VELT_X86VM AND NOT VELT_TEST_LAUNCHER)
    add_test(NAME x86vm.start
      COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/x86vm start ${VELT_X86VM_CHANNEL}
        ${VELT_X86VM_PREFIX} $<TARGET_FILE:wine_keepalive>)
    set_tests_properties(x86vm.start PROPERTIES FIXTURES_SETUP x86vm TIMEOUT 900)
    add_test(NAME x86vm.stop COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/x86vm stop ${VELT_X86VM_CHANNEL})
    set_tests_properties(x86vm.stop PROPERTIES FIXTURES_CLEANUP x86vm)
    set_tests_properties(x86vm.start x86vm.stop PROPERTIES ENVIRONMENT "X86VM_HOLDER=${CMAKE_BINARY_DIR}")
  endif()

  add_test(NAME wineprefix.window_without_display COMMAND window_check)
  set_tests_properties(wineprefix.window_without_display PROPERTIES
    FIXTURES_REQUIRED wineprefix ENVIRONMENT "VELT_WINEPREFIX=${VELT_WINEPREFIX}"
    ENVIRONMENT_MODIFICATION "DISPLAY=unset:")
endif()

# velt_add_gtest(NAME SOURCES ... [LIBS ...] [FIXTURES ...] [PROPERTIES key value ...]
#                [VERDICT_BEFORE_EXIT])
# A GoogleTest program with one ctest entry per test case. Discovery runs at
# test time under Wine, so building never needs a prefix. FIXTURES names the
# fixtures (besides "wineprefix") that every test case of the program needs.
# VERDICT_BEFORE_EXIT: the program's printed verdict stands when Wine's
# process dies of a signal while ending after it (tests/support/gtest-verdict).
function(velt_add_gtest name)
  cmake_parse_arguments(ARG "VERDICT_BEFORE_EXIT" "" "SOURCES;LIBS;FIXTURES;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE gtest_main gmock ${ARG_LIBS})
  velt_component(${name})
  velt_static_runtime(${name})
  set(verdict)
  if(ARG_VERDICT_BEFORE_EXIT)
    set(verdict ${CMAKE_SOURCE_DIR}/tests/support/gtest-verdict)
    get_target_property(emulator ${name} CROSSCOMPILING_EMULATOR)
    if(emulator)
      set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${verdict} ${emulator})
    endif()
  endif()
  if(VELT_TEST_LAUNCHER)
    # In the x86 VM the program runs whole, as one entry: discovery would run
    # every program in the VM each time ctest starts, before any fixture, and
    # each case would be a 32-bit start of its own (seconds to minutes there).
    add_test(NAME ${name} COMMAND ${VELT_TEST_LAUNCHER} ${verdict} ${VELT_WINE_RUN} $<TARGET_FILE:${name}>
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${name} PROPERTIES
      FIXTURES_REQUIRED "wineprefix;${ARG_FIXTURES}" TIMEOUT 1800
      ENVIRONMENT "VELT_WINEPREFIX=${VELT_WINEPREFIX}" ${ARG_PROPERTIES})
    return()
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 120
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES FIXTURES_REQUIRED wineprefix ENVIRONMENT "VELT_WINEPREFIX=${VELT_WINEPREFIX}" ${ARG_PROPERTIES})
  if(ARG_FIXTURES)
    # A list cannot pass through the discovery's PROPERTIES, so the fixtures
    # are set on the discovered tests by a file that ctest reads after them.
    set(fixtures wineprefix ${ARG_FIXTURES})
    set(file ${CMAKE_CURRENT_BINARY_DIR}/${name}_fixtures.cmake)
    file(WRITE ${file} "if(DEFINED ${name}_TESTS)\n  set_tests_properties(\${${name}_TESTS} PROPERTIES FIXTURES_REQUIRED \"${fixtures}\")\nendif()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
  endif()
endfunction()

# velt_add_wine_test(NAME COMMAND program args... [PROPERTIES ...])
# One ctest entry that runs a Windows program (a QtTest program, a helper).
function(velt_add_wine_test name)
  cmake_parse_arguments(ARG "" "" "COMMAND;PROPERTIES" ${ARGN})
  # A target as the command is run by the emulator (wine-run), anything else as given.
  list(GET ARG_COMMAND 0 program)
  if(TARGET ${program})
    list(REMOVE_AT ARG_COMMAND 0)
    set(ARG_COMMAND ${VELT_WINE_RUN} $<TARGET_FILE:${program}> ${ARG_COMMAND})
  endif()
  add_test(NAME ${name} COMMAND ${VELT_TEST_LAUNCHER} ${ARG_COMMAND} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wineprefix
    ENVIRONMENT "VELT_WINEPREFIX=${VELT_WINEPREFIX}" ${ARG_PROPERTIES})
endfunction()

# velt_register_fixture(FIXTURE DLL_TARGET)
# Registers a COM DLL in the test prefix with regsvr32 before the tests that
# need FIXTURE (velt_add_gtest's FIXTURES, or FIXTURES_REQUIRED). The
# registration stays for the rest of the run: several test folders register
# the same DLL under their own fixture names, and an unregistration after one
# folder's tests would pull the DLL from under another's. The prefix belongs
# to the build tree, so nothing outlives it.
function(velt_register_fixture fixture target)
  add_test(NAME register.${fixture}
    COMMAND ${VELT_TEST_LAUNCHER} ${VELT_WINE_RUN} ${VELT_REGSVR32} /s $<TARGET_FILE:${target}>
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(register.${fixture} PROPERTIES
    FIXTURES_SETUP ${fixture} FIXTURES_REQUIRED wineprefix
    ENVIRONMENT "VELT_WINEPREFIX=${VELT_WINEPREFIX}")
endfunction()

# velt_x86_label(PROGRAM)
# A GoogleTest program of the x86 label (ctest -L x86). In the x86 VM, where
# each program is one entry, the program's entry carries it; elsewhere all
# x86 programs run natively and the label is not needed.
function(velt_x86_label name)
  if(VELT_TEST_LAUNCHER)
    set_property(TEST ${name} APPEND PROPERTY LABELS x86)
  endif()
endfunction()
