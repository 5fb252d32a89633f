# add_shell_test(<name> TIER <logic|headless|processes> [TIMEOUT <s>] SOURCES <files...>
#                [LIBS <targets...>])
# One GoogleTest executable per call, registered with CTest and labelled
# "unit" and its tier, so that `ctest -L <tier>` runs one tier:
#   logic      pure functions and policies, no window or browser
#   headless   the shell's behaviour on the headless backend
#   processes  tests that start programs of the build
set(SHELL_TEST_TIERS logic headless processes)
find_package(GTest REQUIRED)
include(GoogleTest)

function(add_shell_test name)
  cmake_parse_arguments(T "" "TIMEOUT;TIER" "SOURCES;LIBS" ${ARGN})
  if(NOT T_TIER IN_LIST SHELL_TEST_TIERS)
    message(FATAL_ERROR "add_shell_test(${name}): TIER must be one of ${SHELL_TEST_TIERS}")
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  if(SHELL_SANITIZE)
    # The sanitizers' run-time options, for the listing at build time and every run.
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR
      "${CMAKE_COMMAND};-E;env;${SHELL_SANITIZER_ENVIRONMENT}")
  endif()
  gtest_discover_tests(${name}
    PROPERTIES LABELS unit TIMEOUT ${T_TIMEOUT}
    DISCOVERY_TIMEOUT 30)
  # gtest_discover_tests flattens a list given as a property: the two labels
  # are set by a file that ctest reads after the discovered tests (it appends
  # in this order; ${name}_TESTS lists them).
  set(labels_file "${CMAKE_CURRENT_BINARY_DIR}/${name}_labels.cmake")
  file(WRITE "${labels_file}"
    "if(${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES LABELS \"unit;${T_TIER}\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${labels_file}")
endfunction()
