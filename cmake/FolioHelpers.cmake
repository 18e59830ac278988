# folio_shared_library(NAME EXPORTS_MAP sources...)
# A shared library that exports only what its version script names.
function(folio_shared_library name map)
  add_library(${name} SHARED ${ARGN})
  target_link_options(${name} PRIVATE "-Wl,--version-script=${map}" ${FOLIO_NO_UNDEFINED})
  set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${map})
endfunction()

# folio_test(NAME sources... LIBS libs...)
# A GoogleTest program registered with CTest; runs from the build's bin/.
function(folio_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE FOLIO_FIXTURES="${FOLIO_FIXTURES}")
  include(GoogleTest)
  gtest_discover_tests(${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT 300)
endfunction()

# folio_fuzzer(NAME source LIBS libs...)
# A libFuzzer target, built only with FOLIO_FUZZ.
function(folio_fuzzer name source)
  if(FOLIO_FUZZ)
    add_executable(${name} ${source})
    target_link_libraries(${name} PRIVATE ${ARGN})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  endif()
endfunction()
