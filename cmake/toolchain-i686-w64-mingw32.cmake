# 32-bit Windows (the editor and x86 engines), cross-compiled with Debian's mingw-w64.
# SSE2 arithmetic instead of x87, so that float results are those of the x86-64 builds.
set(SOLIDAR_MINGW_TRIPLET i686-w64-mingw32)
set(SOLIDAR_MINGW_FLAGS "-msse2 -mfpmath=sse")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
