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
  if(NOT ORM_TESTS)
    return()
  endif()
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
  set(work ${CMAKE_BINARY_DIR}/testwork/${name})
  file(MAKE_DIRECTORY ${work})
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${work})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "ORM_SOURCE_DIR=${CMAKE_SOURCE_DIR};ORM_TEST_WORK=${work}")
endfunction()

# orm_fuzz(NAME SOURCES ... DEPS ... [RUNS n]): a libFuzzer target, registered with CTest as one
# test that replays the checked-in corpus tests/fuzz/corpus/NAME/ and then tries n more inputs
# (default 50000) from a fixed seed, so that one commit gives one result on every machine.
# scripts/fuzz.sh NAME MINUTES searches longer, from a random seed.
set(ORM_FUZZ_SEED 1 CACHE STRING "The seed of the fuzz targets' test runs")
function(orm_fuzz name)
  cmake_parse_arguments(A "" "RUNS" "SOURCES;DEPS" ${ARGN})
  if(A_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "orm_fuzz(${name}): unknown ${A_UNPARSED_ARGUMENTS}; the test tries a "
                        "fixed number of inputs: give RUNS n")
  endif()
  if(NOT ORM_FUZZ)
    return()
  endif()
  if(NOT A_RUNS)
    set(A_RUNS 50000)
  endif()
  add_executable(${name} ${A_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${A_DEPS} -fsanitize=fuzzer)
  set(corpus ${CMAKE_SOURCE_DIR}/tests/fuzz/corpus/${name})
  if(NOT IS_DIRECTORY ${corpus})
    message(FATAL_ERROR "orm_fuzz(${name}): no corpus folder ${corpus}; seed it from the unit "
                        "tests' fixtures")
  endif()
  set(work ${CMAKE_BINARY_DIR}/testwork/${name})
  file(MAKE_DIRECTORY ${work})
  set_property(GLOBAL APPEND PROPERTY ORM_FUZZ_TARGETS ${name})
  add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND} -DFUZZER=$<TARGET_FILE:${name}> -DCORPUS=${corpus}
                   -DWORK=${work} -DSEED=${ORM_FUZZ_SEED} -DRUNS=${A_RUNS}
                   -P ${CMAKE_SOURCE_DIR}/cmake/FuzzReplay.cmake
           WORKING_DIRECTORY ${work})
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "ORM_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()

# orm_bench(NAME SOURCES ... DEPS ...): a Google Benchmark program, built but not run by the tests.
function(orm_bench name)
  cmake_parse_arguments(A "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${A_SOURCES})
  target_link_libraries(${name} PRIVATE ${A_DEPS} benchmark::benchmark)
endfunction()
