# zevano_library(name SOURCES ... DEPS ...): one library per subsystem folder; includes rooted at src/.
function(zevano_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/root_tests.cmake)

# zevano_tests(name SOURCES ... DEPS ...): one GoogleTest executable per folder. Its tests named
# in root_tests.cmake get the label `root` (CMake 3.22 and later; before, no labels).
function(zevano_tests name)
  if(NOT ZEVANO_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main)
  set(environment "ZEVANO_BUILD_DIR=${PROJECT_BINARY_DIR}")
  list(JOIN ZEVANO_ROOT_TESTS_${name} ":" root_filter)
  if(root_filter AND NOT CMAKE_VERSION VERSION_LESS 3.22)
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${root_filter}"
      PROPERTIES ENVIRONMENT "${environment}")
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 TEST_FILTER "${root_filter}"
      PROPERTIES ENVIRONMENT "${environment}" LABELS root)
  else()
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ENVIRONMENT "${environment}")
  endif()
endfunction()

# zevano_fuzzer(name DEPS ...): a libFuzzer target built from fuzz/<name>_fuzz.cpp.
function(zevano_fuzzer name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  add_executable(fuzz_${name} ${PROJECT_SOURCE_DIR}/fuzz/${name}_fuzz.cpp)
  target_link_libraries(fuzz_${name} PRIVATE ${ARG_DEPS})
  target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
endfunction()

# zevano_program(target): the C++ runtime linked into the program. Both programs are started
# for every caller (the door at log-on, zevutil after log-off): without libstdc++'s relocations
# each start costs about a fifth less CPU, and the binaries run on a system with an older one.
function(zevano_program target)
  if(ZEVANO_STATIC_RUNTIME AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
endfunction()
