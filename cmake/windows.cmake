# The Windows build: agssolidar.dll for the target of the toolchain file, with the static
# Allegro, loadpng, jpgalleg, libpng, zlib, libjpeg and meshoptimizer that scripts/third_party.sh builds for
# that target and the C++ runtime linked in, so that it imports only DLLs every Windows has.
if(NOT SOLIDAR_MINGW_TRIPLET)
  message(FATAL_ERROR "Configure Windows builds with -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake "
    "or cmake/toolchain-x86_64-w64-mingw32.cmake")
endif()
if(SOLIDAR_SANITIZE OR SOLIDAR_FUZZ)
  message(FATAL_ERROR "The sanitizers and fuzzers are for the Linux build only")
endif()

include(cmake/third_party.cmake)
solidar_third_party(${SOLIDAR_MINGW_TRIPLET})
# After Allegro, the Windows libraries its Windows port is built against; only what the
# plugin reaches of it ends up imported.
target_link_libraries(solidar_third_party INTERFACE kernel32 user32 gdi32 comdlg32 ole32 dinput ddraw
  dxguid winmm dsound)

enable_language(RC)
configure_file(cmake/agssolidar.rc.in agssolidar.rc @ONLY)
file(GLOB_RECURSE SOLIDAR_CORE_SOURCES CONFIGURE_DEPENDS plugin/*.cpp)
add_library(solidar SHARED ${SOLIDAR_CORE_SOURCES} ${CMAKE_BINARY_DIR}/agssolidar.rc)
target_include_directories(solidar PRIVATE plugin include)
# Allegro's headers declare its names for a static library, not a DLL of its own.
target_compile_definitions(solidar PRIVATE ALLEGRO_STATICLINK)
target_link_libraries(solidar PRIVATE solidar_third_party)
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
  $<TARGET_FILE:solidar> ${SOLIDAR_MINGW_TRIPLET}-objdump ${PROJECT_SOURCE_DIR}/plugin/host/exports.map)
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
add_executable(windows_regular_file_test tests/windows_platform/regular_file_test.cpp plugin/formats/regular_file.cpp)
target_include_directories(windows_regular_file_test PRIVATE plugin)
target_link_options(windows_regular_file_test PRIVATE -static)
add_test(NAME windows.regular_file COMMAND windows_regular_file_test)
set_tests_properties(windows.regular_file PROPERTIES LABELS windows FIXTURES_REQUIRED wine_prefix
  ENVIRONMENT "${SOLIDAR_WINE_ENVIRONMENT}" TIMEOUT 120)

# The editor's About box, a window: under Wine on a display of its own, in a Wine prefix of
# its own (tests/windows_platform/run_with_display.sh), which its first run makes.
find_program(SOLIDAR_XVFB_RUN xvfb-run)
find_program(SOLIDAR_WINESERVER wineserver)
if(NOT SOLIDAR_XVFB_RUN OR NOT SOLIDAR_WINESERVER)
  message(FATAL_ERROR "The Windows tests need xvfb-run and wineserver (scripts/setup.sh installs xvfb and wine)")
endif()
add_executable(windows_about_box_test tests/windows_platform/about_box_test.cpp)
target_link_options(windows_about_box_test PRIVATE -static)
add_test(NAME windows.about_box COMMAND bash ${PROJECT_SOURCE_DIR}/tests/windows_platform/run_with_display.sh
  ${SOLIDAR_WINE} ${SOLIDAR_WINESERVER} $<TARGET_FILE:windows_about_box_test> $<TARGET_FILE:solidar>)
set_tests_properties(windows.about_box PROPERTIES LABELS windows TIMEOUT 300 ENVIRONMENT
  "WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix-display;WINEDEBUG=-all;WINEDLLOVERRIDES=mscoree,mshtml=")

# The host that runs the DLL under Wine as the engines and the editor call it.
add_subdirectory(tests/windows)
