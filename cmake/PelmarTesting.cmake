include(GoogleTest)

# PELMAR_TEST_LABELS limits the test programs built and registered to some labels (e.g. "unit"
# for the sanitizer build); empty for all.
set(PELMAR_TEST_LABELS "" CACHE STRING "Labels of the test programs to build; empty for all")

# GoogleTest's headers precompiled once and used by every test program (they all compile with
# the same flags), instead of parsed again for each test file. For clean builds (CI); off by
# default as compiler caches do not cache files built with a precompiled header.
option(PELMAR_TEST_PCH "Precompile the GoogleTest headers once for all test programs" OFF)
if(PELMAR_TEST_PCH)
  file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/pelmar_test_pch.cpp CONTENT "int main() { return 0; }\n")
  add_executable(pelmar_test_pch EXCLUDE_FROM_ALL ${PROJECT_BINARY_DIR}/pelmar_test_pch.cpp)
  set_target_properties(pelmar_test_pch PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/CMakeFiles)
  target_link_libraries(pelmar_test_pch PRIVATE GTest::gtest GTest::gmock)
  target_precompile_headers(pelmar_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
endif()

# pelmar_add_test(<name> LABEL <unit|interop|gui> SOURCES ... LIBS ...
#                  [TIMEOUT <s>] [CORES <n>] [ALONE <gtest pattern>...])
# One GoogleTest executable; every test in it is registered with CTest under the label.
#
# Scheduling (scripts/run-tests): ctest runs more tests at once than there are cores, and a
# resources file (written by scripts/run-tests) hands out the cores: each test takes CORES of them
# while it runs. unit and gui tests keep a core busy (default 1); interop tests mostly wait on
# real time, calls and servers (default 0: they run beside the others), unless CORES says they
# compute (a converter, a print pipeline). Without that file (a plain "ctest -j2") CORES is
# ignored.
# ALONE: the tests whose outcome depends on getting the processor in time (real-time calls at
# the margin of what the line allows); ctest runs each of them with nothing beside it, while
# the program's other tests run in parallel as usual.
function(pelmar_add_test name)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT;CORES" "SOURCES;LIBS;ALONE" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  target_link_libraries(${name} PRIVATE ${T_LIBS} pelmar_testing GTest::gtest_main GTest::gmock)
  if(PELMAR_TEST_PCH)
    target_precompile_headers(${name} REUSE_FROM pelmar_test_pch)
  endif()
  if(PELMAR_TEST_LABELS AND NOT T_LABEL IN_LIST PELMAR_TEST_LABELS)
    # Still defined, as the callers set its properties, but neither built nor registered.
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    return()
  endif()
  # The tests are listed when CTest runs, not after each link: a build does not start every test
  # program (slow under the sanitizers), and CTest lists a program again only once it changed.
  # Parameterised cases are named by their name generators; without NO_PRETTY_VALUES CTest
  # would append the parameter's bytes ("# GetParam() = 24-byte object <...>") to the name.
  set(properties LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT})
  if(NOT DEFINED T_CORES)
    if(T_LABEL STREQUAL "interop")
      set(T_CORES 0)
    else()
      set(T_CORES 1)
    endif()
  endif()
  if(T_CORES GREATER 0)
    list(APPEND properties RESOURCE_GROUPS "cores:${T_CORES}")
  endif()
  if(NOT T_ALONE)
    gtest_discover_tests(${name}
      PROPERTIES ${properties}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      NO_PRETTY_VALUES)
    return()
  endif()
  # Listed twice with complementary filters: the same names, different scheduling.
  string(JOIN ":" alone ${T_ALONE})
  gtest_discover_tests(${name}
    PROPERTIES ${properties}
    TEST_FILTER "-${alone}"
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    NO_PRETTY_VALUES)
  gtest_discover_tests(${name}
    PROPERTIES ${properties} RUN_SERIAL TRUE
    TEST_FILTER "${alone}"
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    NO_PRETTY_VALUES)
endfunction()
