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
  # The tests' event-loop helpers serve the benchmarks too, beside bench/'s own.
  target_include_directories(bench_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support ${PROJECT_SOURCE_DIR}/bench)
  if(B_OWN_MAIN)
    target_link_libraries(bench_${name} PRIVATE benchmark::benchmark ${B_LIBS})
  else()
    target_link_libraries(bench_${name} PRIVATE benchmark::benchmark_main ${B_LIBS})
  endif()
endfunction()

# In the Fuzz build every library is instrumented for coverage, so that
# libFuzzer sees the code its targets exercise, not only the targets' own.
if(VOLM3_LIBFUZZER)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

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

# add_subsystem_folders([EXTRA folder...])
#   add_subdirectory() for each folder of VOLM3_SUBSYSTEMS (and EXTRA) that
#   exists below the current source folder; ui only with VOLM3_BUILD_UI.
function(add_subsystem_folders)
  cmake_parse_arguments(S "" "" "EXTRA" ${ARGN})
  foreach(subsystem ${VOLM3_SUBSYSTEMS} ${S_EXTRA})
    if(subsystem STREQUAL "ui" AND NOT VOLM3_BUILD_UI)
      continue()
    endif()
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${subsystem}/CMakeLists.txt)
      add_subdirectory(${subsystem})
    endif()
  endforeach()
endfunction()

# add_folder_unit_tests(LIBS lib... [ENV var=value...])
#   One test per *_test.cpp file of the current folder: *_netns_test.cpp runs
#   in a private network namespace, *_gui_test.cpp with a QApplication (only
#   with VOLM3_BUILD_UI). FOLDER_TESTS lists the tests made, for the caller.
function(add_folder_unit_tests)
  cmake_parse_arguments(T "" "" "LIBS;ENV" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  set(names "")
  foreach(source ${sources})
    get_filename_component(name ${source} NAME_WE)
    if(name MATCHES "_gui_test$")
      if(NOT VOLM3_BUILD_UI)
        continue()
      endif()
      find_package(Qt6 REQUIRED COMPONENTS Widgets Test)
      add_unit_test(${name} GUI SOURCES ${source} LIBS ${T_LIBS} Qt6::Widgets Qt6::Test ENV ${T_ENV})
    elseif(name MATCHES "_netns_test$")
      add_unit_test(${name} NETNS SOURCES ${source} LIBS ${T_LIBS} ENV ${T_ENV})
    else()
      add_unit_test(${name} SOURCES ${source} LIBS ${T_LIBS} ENV ${T_ENV})
    endif()
    list(APPEND names ${name})
  endforeach()
  set(FOLDER_TESTS ${names} PARENT_SCOPE)
endfunction()

# add_folder_benchmarks(LIBS lib...)
#   One benchmark program bench_<name> per <name>_bench.cpp of the current folder.
function(add_folder_benchmarks)
  cmake_parse_arguments(B "" "" "LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_bench.cpp)
  foreach(source ${sources})
    get_filename_component(name ${source} NAME_WE)
    string(REGEX REPLACE "_bench$" "" name ${name})
    add_benchmark(${name} SOURCES ${source} LIBS ${B_LIBS})
  endforeach()
endfunction()
