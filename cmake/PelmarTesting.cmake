include(GoogleTest)

# pelmar_add_test(<name> LABEL <unit|interop|gui> SOURCES ... LIBS ...)
# One GoogleTest executable; every test in it is registered with CTest under the label.
function(pelmar_add_test name)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL)
    set(T_LABEL unit)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  target_link_libraries(${name} PRIVATE ${T_LIBS} pelmar_testing GTest::gtest_main GTest::gmock)
  # Parameterised cases are named by their name generators; without NO_PRETTY_VALUES CTest
  # would append the parameter's bytes ("# GetParam() = 24-byte object <...>") to the name.
  gtest_discover_tests(${name}
    PROPERTIES LABELS ${T_LABEL} TIMEOUT ${T_TIMEOUT}
    DISCOVERY_TIMEOUT 60
    NO_PRETTY_VALUES)
endfunction()
