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
# Shipped without the runtime's debugging sections, a third of its size.
target_link_options(solidar PRIVATE $<$<NOT:$<CONFIG:Debug>>:-s>)

enable_testing()
# The DLL's imports and exports, read with objdump.
add_test(NAME windows_dll COMMAND bash ${PROJECT_SOURCE_DIR}/tests/windows_dll_test.sh
  $<TARGET_FILE:solidar> ${SOLIDAR_MINGW_TRIPLET}-objdump)
set_tests_properties(windows_dll PROPERTIES LABELS windows)

# Windows programs run under Wine, in a Wine prefix of this build folder that the fixture
# windows.wine_prefix makes first (Wine sets a prefix up on first use, and tests that start
# at once would each try). A test of the label "windows" that runs a program:
#   add_test(NAME ... COMMAND the program)   (CMake runs it through Wine)
#   set_tests_properties(... PROPERTIES LABELS windows FIXTURES_REQUIRED wine_prefix
#     ENVIRONMENT "${SOLIDAR_WINE_ENVIRONMENT}")
find_program(SOLIDAR_WINE wine)
if(NOT SOLIDAR_WINE)
  message(FATAL_ERROR "The Windows tests need Wine (scripts/setup.sh installs it)")
endif()
set(CMAKE_CROSSCOMPILING_EMULATOR ${SOLIDAR_WINE})
set(SOLIDAR_WINE_ENVIRONMENT "WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix" "WINEDEBUG=-all"
  "WINEDLLOVERRIDES=mscoree,mshtml=")
add_test(NAME windows.wine_prefix COMMAND ${SOLIDAR_WINE} wineboot --init)
set_tests_properties(windows.wine_prefix PROPERTIES LABELS windows FIXTURES_SETUP wine_prefix
  ENVIRONMENT "${SOLIDAR_WINE_ENVIRONMENT}" TIMEOUT 300)

# The file checks of the Windows build on their own.
add_executable(windows_regular_file_test tests/windows_files/regular_file_test.cpp plugin/formats/regular_file.cpp)
target_include_directories(windows_regular_file_test PRIVATE plugin)
target_link_options(windows_regular_file_test PRIVATE -static)
add_test(NAME windows.regular_file COMMAND windows_regular_file_test)
set_tests_properties(windows.regular_file PROPERTIES LABELS windows FIXTURES_REQUIRED wine_prefix
  ENVIRONMENT "${SOLIDAR_WINE_ENVIRONMENT}" TIMEOUT 120)

# Test programs that run the DLL under Wine.
if(EXISTS ${PROJECT_SOURCE_DIR}/tests/windows/CMakeLists.txt)
  add_subdirectory(tests/windows)
endif()
