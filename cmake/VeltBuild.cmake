# Build conventions shared by every target of the project.

# Our own code builds warning-free.
function(velt_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror
    # COM and DirectShow signatures often name parameters a method ignores.
    -Wno-unused-parameter
    # Win32 structures are conventionally set up as {sizeof s} with the rest zero.
    -Wno-missing-field-initializers)
endfunction()

# Programs and DLLs that client applications load must depend on system DLLs
# only: the GCC runtime and winpthread go in statically.
function(velt_static_runtime target)
  target_link_options(${target} PRIVATE -static-libgcc -static-libstdc++ -static)
endfunction()

# A component library or program of ours: warnings, Unicode Win32 API.
function(velt_component target)
  velt_warnings(${target})
  target_compile_definitions(${target} PRIVATE UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX)
endfunction()

# A DLL that client processes load: components' rules plus the static runtime,
# no "lib" prefix, and the exports from a .def file when one is given.
function(velt_com_dll target)
  velt_component(${target})
  velt_static_runtime(${target})
  set_target_properties(${target} PROPERTIES PREFIX "")
endfunction()

set(VELT_WIN_LIBS strmiids ole32 oleaut32 uuid)

# A DirectShow filter module on our kit: a COM DLL with the kit's DllMain,
# the four COM exports in a .def made here (plus EXPORTS), and on x86 the link
# flag that lets the .def's undecorated names meet the stdcall symbols (@N).
# DEFAULT_REGISTRATION adds the kit's DllRegisterServer/DllUnregisterServer;
# without it the module defines both.
#   velt_filter_module(TARGET OUTPUT_NAME NAME [DEFAULT_REGISTRATION]
#                      [EXPORTS SYMBOL...] SOURCES FILE...)
function(velt_filter_module target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "DEFAULT_REGISTRATION" "OUTPUT_NAME" "SOURCES;EXPORTS")
  set(module_file ${arg_OUTPUT_NAME}${CMAKE_SHARED_LIBRARY_SUFFIX})
  set(module_exports "")
  foreach(symbol ${arg_EXPORTS})
    string(APPEND module_exports "    ${symbol}\n")
  endforeach()
  set(def ${CMAKE_CURRENT_BINARY_DIR}/${target}.def)
  configure_file(${CMAKE_SOURCE_DIR}/cmake/FilterModule.def.in ${def} @ONLY)

  add_library(${target} SHARED ${arg_SOURCES} ${def})
  target_link_libraries(${target} PRIVATE velt_dshow_module velt_dshow ${VELT_WIN_LIBS})
  if(arg_DEFAULT_REGISTRATION)
    target_link_libraries(${target} PRIVATE velt_dshow_default_registration)
  endif()
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${arg_OUTPUT_NAME})
  velt_com_dll(${target})
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    target_link_options(${target} PRIVATE -Wl,--enable-stdcall-fixup)
  endif()
endfunction()
