# Compiler and linker flags of the checked builds (see SHELL_SANITIZE and
# SHELL_FUZZ in the top-level CMakeLists.txt).
#
# Every finding fails: UBSan does not recover, ASan stops at its first report
# and LSan (part of ASan on Linux) fails the process that leaked at its exit.
# The run-time options live in SHELL_SANITIZER_ENVIRONMENT, which the tests
# registered with CTest get; the suppression files beside this one name only
# faults in system libraries, each with its reason.

if(SHELL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "SHELL_FUZZ needs clang (libFuzzer): configure with "
                        "-DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang")
  endif()
  set(SHELL_SANITIZE ON CACHE BOOL "" FORCE)
endif()

if(NOT SHELL_SANITIZE)
  return()
endif()

set(_checks address,undefined)
# gcc's -fsanitize=undefined leaves out the float checks that clang's includes.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  string(APPEND _checks ",float-cast-overflow,float-divide-by-zero")
endif()

add_compile_options(
  -fsanitize=${_checks}
  -fno-sanitize-recover=all
  -fno-omit-frame-pointer
  # The standard library's own bounds checks on [], front(), back() and the like.
  -D_GLIBCXX_ASSERTIONS)
add_link_options(-fsanitize=${_checks})

if(SHELL_FUZZ)
  # Coverage for libFuzzer in every library; only the fuzz targets link its main.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

set(SHELL_SANITIZER_SUPPRESSIONS ${CMAKE_CURRENT_LIST_DIR}/sanitizers)
set(SHELL_SANITIZER_ENVIRONMENT
  "ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1:check_initialization_order=1:strict_init_order=1:abort_on_error=0"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1:suppressions=${SHELL_SANITIZER_SUPPRESSIONS}/ubsan.supp"
  "LSAN_OPTIONS=suppressions=${SHELL_SANITIZER_SUPPRESSIONS}/lsan.supp")
