# add_shell_test(<name> LABELS <labels...> [TIMEOUT <s>] SOURCES <files...> [LIBS <targets...>])
# One GoogleTest executable per call, registered with CTest.
find_package(GTest REQUIRED)
include(GoogleTest)

function(add_shell_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "LABELS;SOURCES;LIBS" ${ARGN})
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
    PROPERTIES LABELS "${T_LABELS}" TIMEOUT ${T_TIMEOUT}
    DISCOVERY_TIMEOUT 30)
endfunction()
