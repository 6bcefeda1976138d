# The Windows build: agssolidar.dll for the target of the toolchain file, with the static
# Allegro, loadpng, jpgalleg, libpng, zlib and libjpeg that scripts/third_party.sh builds for
# that target and the C++ runtime linked in, so that it imports only DLLs every Windows has.
if(NOT SOLIDAR_MINGW_TRIPLET)
  message(FATAL_ERROR "Configure Windows builds with -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake "
    "or cmake/toolchain-x86_64-w64-mingw32.cmake")
endif()
if(SOLIDAR_SANITIZE OR SOLIDAR_FUZZ)
  message(FATAL_ERROR "The sanitizers and fuzzers are for the Linux build only")
endif()

set(SOLIDAR_THIRD_PARTY "${PROJECT_SOURCE_DIR}/build-third-party" CACHE PATH
  "Where scripts/third_party.sh builds the plugin's static libraries")
execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/third_party.sh ${SOLIDAR_THIRD_PARTY}
  ${SOLIDAR_MINGW_TRIPLET}
  RESULT_VARIABLE third_party_result OUTPUT_VARIABLE third_party_prefixes
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT third_party_result EQUAL 0)
  message(FATAL_ERROR "scripts/third_party.sh ${SOLIDAR_THIRD_PARTY} ${SOLIDAR_MINGW_TRIPLET} failed")
endif()
string(REPLACE "\n" ";" third_party_prefixes "${third_party_prefixes}")
list(GET third_party_prefixes 0 third_party_allegro)
list(GET third_party_prefixes 1 third_party_jpeg)
list(GET third_party_prefixes 2 third_party_png)
list(GET third_party_prefixes 3 third_party_zlib)

file(GLOB_RECURSE SOLIDAR_CORE_SOURCES CONFIGURE_DEPENDS plugin/*.cpp)
add_library(solidar SHARED ${SOLIDAR_CORE_SOURCES})
target_include_directories(solidar PRIVATE plugin include)
target_include_directories(solidar SYSTEM PRIVATE ${third_party_allegro}/include
  ${third_party_jpeg}/include ${third_party_png}/include ${third_party_zlib}/include)
# Allegro's headers declare its names for a static library, not a DLL of its own.
target_compile_definitions(solidar PRIVATE ALLEGRO_STATICLINK)
# The Windows libraries after Allegro are the ones its Windows port is built against; only
# what the plugin reaches of it ends up imported.
target_link_libraries(solidar PRIVATE ${third_party_allegro}/lib/libloadpng.a
  ${third_party_allegro}/lib/libjpgalleg.a ${third_party_allegro}/lib/liballeg.a
  ${third_party_jpeg}/lib/libjpeg.a ${third_party_png}/lib/libpng16.a ${third_party_zlib}/lib/libz.a
  kernel32 user32 gdi32 comdlg32 ole32 dinput ddraw dxguid winmm dsound)
# The engines and the editor load agssolidar.dll, with no "lib" in front.
set_target_properties(solidar PROPERTIES PREFIX "" OUTPUT_NAME agssolidar)
# libstdc++, libgcc and the rest of the runtime inside; only the dllexport entry points
# leave the library, none of the static libraries' names.
target_link_options(solidar PRIVATE -static -static-libgcc -static-libstdc++ -Wl,--exclude-libs,ALL)

enable_testing()
# The DLL's imports and exports, read with objdump.
add_test(NAME windows_dll COMMAND bash ${PROJECT_SOURCE_DIR}/tests/windows_dll_test.sh
  $<TARGET_FILE:solidar> ${SOLIDAR_MINGW_TRIPLET}-objdump)
set_tests_properties(windows_dll PROPERTIES LABELS windows)

# Test programs that run the DLL under Wine.
if(EXISTS ${PROJECT_SOURCE_DIR}/tests/windows/CMakeLists.txt)
  add_subdirectory(tests/windows)
endif()
