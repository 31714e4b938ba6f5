# libyuv, the colour conversion and scaling library, built from Debian's
# source package (scripts/setup fetches it with `apt-get source
# --download-only`). Its own CMakeLists builds it, in a tree of its own: that
# file also sets up CPack and installs a shared library and tools, none of
# which may reach our package. Only its static target `yuv` is built, and
# the modules link it statically, so they still import system DLLs only.
#
# Result: the imported target `yuv` (headers "libyuv/...").

set(VELT_LIBYUV_VERSION 0.0~git20230123.b2528b0)
set(VELT_LIBYUV_SHA256 cc22ebe94004ac2e5718acdc45980c6f3b83599f19f5bd768c5ca034de659eef)
set(VELT_LIBYUV_DIR /opt/velt-third-party/libyuv CACHE PATH
  "Folder holding Debian's libyuv source package (scripts/setup fetches it)")

set(libyuv_archive ${VELT_LIBYUV_DIR}/libyuv_${VELT_LIBYUV_VERSION}.orig.tar.gz)
if(NOT EXISTS ${libyuv_archive})
  message(FATAL_ERROR "libyuv ${VELT_LIBYUV_VERSION}: ${libyuv_archive} is missing; run scripts/setup")
endif()
file(SHA256 ${libyuv_archive} libyuv_sha256)
if(NOT libyuv_sha256 STREQUAL VELT_LIBYUV_SHA256)
  message(FATAL_ERROR "libyuv: ${libyuv_archive} is not the pinned ${VELT_LIBYUV_VERSION}")
endif()

# Unpacked at configure time, so the headers are there before anything is built.
set(libyuv_source ${CMAKE_BINARY_DIR}/third_party/libyuv-${VELT_LIBYUV_VERSION})
if(NOT EXISTS ${libyuv_source}/CMakeLists.txt)
  set(libyuv_unpack ${CMAKE_BINARY_DIR}/third_party/unpack)
  file(REMOVE_RECURSE ${libyuv_unpack})
  file(ARCHIVE_EXTRACT INPUT ${libyuv_archive} DESTINATION ${libyuv_unpack})
  file(GLOB libyuv_top LIST_DIRECTORIES true ${libyuv_unpack}/*)
  file(RENAME ${libyuv_top} ${libyuv_source})
  file(REMOVE_RECURSE ${libyuv_unpack})
endif()

# libyuv's x86 rows (SSSE3, AVX2: chosen at run time by its CPU detection)
# are built only when the compiler targets at least SSE; the 32-bit mingw
# GCC's default target (pentiumpro) has none, so without this flag the x86
# build is libyuv's plain C rows, several times slower. Every processor that
# runs a current Windows has SSE2.
set(VELT_LIBYUV_FLAGS "")
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(VELT_LIBYUV_FLAGS -msse2)
endif()

include(ExternalProject)
set(libyuv_binary ${CMAKE_BINARY_DIR}/third_party/libyuv-build)
set(libyuv_library ${libyuv_binary}/${CMAKE_STATIC_LIBRARY_PREFIX}yuv${CMAKE_STATIC_LIBRARY_SUFFIX})
ExternalProject_Add(libyuv_build
  SOURCE_DIR ${libyuv_source}
  BINARY_DIR ${libyuv_binary}
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}
    -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_C_FLAGS=${VELT_LIBYUV_FLAGS}
    -DCMAKE_CXX_FLAGS=${VELT_LIBYUV_FLAGS}
    # No JPEG decoder: the blocks carry raw frames only.
    -DCMAKE_DISABLE_FIND_PACKAGE_JPEG=TRUE
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${libyuv_binary} --target yuv -j 2
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${libyuv_library})

add_library(yuv STATIC IMPORTED GLOBAL)
set_target_properties(yuv PROPERTIES
  IMPORTED_LOCATION ${libyuv_library}
  INTERFACE_INCLUDE_DIRECTORIES ${libyuv_source}/include)
add_dependencies(yuv libyuv_build)
