# zevhost as a sysop runs it: raw telnet callers against a probe door, and Debian's telnet
# client in tmux calling zevano on the sample installation.
add_executable(host_probe ${CMAKE_CURRENT_LIST_DIR}/host_probe.cpp)

zevano_tests(host_e2e_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/host_e2e_test.cpp
  DEPS zevano_testing zevano_platform)
if(TARGET host_e2e_tests)
  add_dependencies(host_e2e_tests zevhost host_probe zevano zevfix zevutil)
  target_compile_definitions(host_e2e_tests PRIVATE
    ZEVANO_ZEVHOST_PATH="$<TARGET_FILE:zevhost>" ZEVANO_HOST_PROBE_PATH="$<TARGET_FILE:host_probe>"
    ZEVANO_HOST_ZEVANO_PATH="$<TARGET_FILE:zevano>" ZEVANO_HOST_ZEVFIX_PATH="$<TARGET_FILE:zevfix>"
    ZEVANO_HOST_ZEVUTIL_PATH="$<TARGET_FILE:zevutil>"
    ZEVANO_HOST_SAMPLE_DIR="${PROJECT_SOURCE_DIR}/sample"
    ZEVANO_HOST_SOURCE_DIR="${CMAKE_CURRENT_LIST_DIR}")
endif()
