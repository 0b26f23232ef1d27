# add_unit_test(NAME SOURCES src... LIBS lib... [GUI] [NETNS] [ENV var=value...])
#   One GoogleTest executable per unit, registered with CTest.
#   GUI: the test main creates a QApplication (offscreen platform).
#   NETNS: the test runs inside a private network namespace (fixed ports, multicast).
function(add_unit_test name)
  cmake_parse_arguments(T "GUI;NETNS" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  if(T_GUI)
    target_link_libraries(${name} PRIVATE volm3_test_support_gui ${T_LIBS})
  else()
    target_link_libraries(${name} PRIVATE volm3_test_support ${T_LIBS})
  endif()
  if(T_NETNS)
    add_test(NAME ${name} COMMAND ${PROJECT_SOURCE_DIR}/tests/support/in_netns.sh $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8;${T_ENV}"
    TIMEOUT 300)
endfunction()

# add_benchmark(NAME SOURCES src... LIBS lib... [OWN_MAIN])
#   A Google Benchmark executable named bench_<NAME>; OWN_MAIN when the
#   sources bring their own main (e.g. to create an application object).
function(add_benchmark name)
  cmake_parse_arguments(B "OWN_MAIN" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(bench_${name} ${B_SOURCES})
  if(B_OWN_MAIN)
    target_link_libraries(bench_${name} PRIVATE benchmark::benchmark ${B_LIBS})
  else()
    target_link_libraries(bench_${name} PRIVATE benchmark::benchmark_main ${B_LIBS})
  endif()
endfunction()

# add_fuzz_target(NAME SOURCES src... LIBS lib...)
#   fuzz_<NAME>: a libFuzzer target in the Fuzz build; elsewhere a replay
#   program that runs every seed of fuzz/corpus/<NAME> once, as a CTest case.
function(add_fuzz_target name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  set(target fuzz_${name})
  if(VOLM3_LIBFUZZER)
    add_executable(${target} ${F_SOURCES})
    target_compile_options(${target} PRIVATE -fsanitize=fuzzer)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
  else()
    add_executable(${target} ${F_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp)
    if(VOLM3_BUILD_TESTS)
      add_test(NAME ${target}_seeds
               COMMAND ${target} ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
      set_tests_properties(${target}_seeds PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    endif()
  endif()
  target_link_libraries(${target} PRIVATE ${F_LIBS})
  if(NOT TARGET fuzzers)
    add_custom_target(fuzzers)
  endif()
  add_dependencies(fuzzers ${target})
endfunction()
