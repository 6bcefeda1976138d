# 64-bit Windows (x64 engines), cross-compiled with Debian's mingw-w64.
set(SOLIDAR_MINGW_TRIPLET x86_64-w64-mingw32)
set(SOLIDAR_MINGW_FLAGS "")
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
