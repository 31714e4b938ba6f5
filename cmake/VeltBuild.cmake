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
