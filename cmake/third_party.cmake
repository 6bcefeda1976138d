# solidar_third_party(TARGET): the interface library solidar_third_party, with the headers and
# static libraries that scripts/third_party.sh builds for TARGET (a mingw-w64 triplet, or ""
# for this machine) into SOLIDAR_THIRD_PARTY, once: later configures reuse them. The folders
# of the five libraries are left in third_party_allegro, third_party_jpeg, third_party_png,
# third_party_zlib and third_party_meshoptimizer, for programs that link one of them on its own.
set(SOLIDAR_THIRD_PARTY "${PROJECT_SOURCE_DIR}/build-third-party" CACHE PATH
  "Where scripts/third_party.sh builds the plugin's static libraries")

function(solidar_third_party target)
  execute_process(COMMAND bash ${PROJECT_SOURCE_DIR}/scripts/third_party.sh ${SOLIDAR_THIRD_PARTY} ${target}
    RESULT_VARIABLE result OUTPUT_VARIABLE prefixes OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "scripts/third_party.sh ${SOLIDAR_THIRD_PARTY} ${target} failed")
  endif()
  string(REPLACE "\n" ";" prefixes "${prefixes}")
  list(GET prefixes 0 allegro)
  list(GET prefixes 1 jpeg)
  list(GET prefixes 2 png)
  list(GET prefixes 3 zlib)
  list(GET prefixes 4 meshoptimizer)
  set(third_party_allegro ${allegro} PARENT_SCOPE)
  set(third_party_jpeg ${jpeg} PARENT_SCOPE)
  set(third_party_png ${png} PARENT_SCOPE)
  set(third_party_zlib ${zlib} PARENT_SCOPE)
  set(third_party_meshoptimizer ${meshoptimizer} PARENT_SCOPE)
  add_library(solidar_third_party INTERFACE)
  target_include_directories(solidar_third_party SYSTEM INTERFACE ${allegro}/include ${jpeg}/include
    ${png}/include ${zlib}/include ${meshoptimizer}/include)
  target_link_libraries(solidar_third_party INTERFACE ${allegro}/lib/libloadpng.a ${allegro}/lib/libjpgalleg.a
    ${allegro}/lib/liballeg.a ${jpeg}/lib/libjpeg.a ${png}/lib/libpng16.a ${zlib}/lib/libz.a
    ${meshoptimizer}/lib/libmeshoptimizer.a)
endfunction()
