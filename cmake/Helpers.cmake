# orm_library(NAME [STATIC] SOURCES ... DEPS ...): one library per layer. Layers are shared
# libraries, so that the shell, the work manager and a module library loaded at run time share
# one copy of the platform's registries and application object; they are all put in one
# folder whose libraries find each other by their own location. STATIC is for test support
# that carries the test framework, which must exist once per test program.
function(orm_library name)
  cmake_parse_arguments(A "STATIC" "" "SOURCES;DEPS" ${ARGN})
  if(A_STATIC)
    add_library(${name} STATIC ${A_SOURCES})
  else()
    add_library(${name} SHARED ${A_SOURCES})
    set_target_properties(${name} PROPERTIES
      LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/lib
      BUILD_RPATH "$ORIGIN"
      INSTALL_RPATH "$ORIGIN")
  endif()
  target_link_libraries(${name} PUBLIC ${A_DEPS})
endfunction()

# orm_test(NAME SOURCES ... DEPS ...): one GoogleTest program, registered with CTest as one test.
# Tests run from a scratch folder of their own so that files they write never meet.
function(orm_test name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  if(ORM_FUZZ)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  set(work ${CMAKE_BINARY_DIR}/testwork/${name})
  file(MAKE_DIRECTORY ${work})
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${work})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "ORM_SOURCE_DIR=${CMAKE_SOURCE_DIR};ORM_TEST_WORK=${work}")
endfunction()

# orm_fuzz(NAME SOURCES ... DEPS ... [SECONDS n]): a libFuzzer target, run briefly as a test.
function(orm_fuzz name)
  cmake_parse_arguments(A "" "SECONDS" "SOURCES;DEPS" ${ARGN})
  if(NOT ORM_FUZZ)
    return()
  endif()
  if(NOT A_SECONDS)
    set(A_SECONDS 10)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${A_DEPS} -fsanitize=fuzzer)
  set(work ${CMAKE_BINARY_DIR}/testwork/${name})
  file(MAKE_DIRECTORY ${work}/corpus)
  set_property(GLOBAL APPEND PROPERTY ORM_FUZZ_TARGETS ${name})
  add_test(NAME ${name} COMMAND ${name} -max_total_time=${A_SECONDS} -rss_limit_mb=2048 ${work}/corpus
           WORKING_DIRECTORY ${work})
endfunction()

# orm_bench(NAME SOURCES ... DEPS ...): a Google Benchmark program, built but not run by the tests.
function(orm_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark)
endfunction()
