# Whole-door tests: zevano and a probe door built on the runtime, run on a pty or a socket that
# the test drives, in fixture BBS trees; tmux checks what a real terminal shows.
add_executable(door_probe ${CMAKE_CURRENT_LIST_DIR}/door_probe.cpp)
target_link_libraries(door_probe PRIVATE zevano_doorrt)

zevano_tests(door_e2e_tests SOURCES door_harness.cpp door_e2e_test.cpp
  DEPS zevano_testing zevano_records zevano_platform)
if(TARGET door_e2e_tests)
  add_dependencies(door_e2e_tests zevano door_probe)
  target_compile_definitions(door_e2e_tests PRIVATE
    ZEVANO_ZEVANO_PATH="$<TARGET_FILE:zevano>" ZEVANO_DOOR_PROBE_PATH="$<TARGET_FILE:door_probe>")
endif()

# The door zevano itself at fixed times, with the sample display files; zevutil applies what it
# recorded.
if(TARGET door_e2e_tests)
  target_sources(door_e2e_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/zevano_e2e_test.cpp)
  add_dependencies(door_e2e_tests zevutil)
  target_compile_definitions(door_e2e_tests PRIVATE
    ZEVANO_SAMPLE_DIR="${PROJECT_SOURCE_DIR}/sample"
    ZEVANO_DOOR_ZEVUTIL_PATH="$<TARGET_FILE:zevutil>")
endif()

# The sample installation's door as the demo starts it, on a real terminal.
if(TARGET door_e2e_tests AND TARGET zevfix)
  target_sources(door_e2e_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/sample_door_e2e_test.cpp)
  add_dependencies(door_e2e_tests zevfix)
  target_link_libraries(door_e2e_tests PRIVATE zevano_doorrt)
  target_compile_definitions(door_e2e_tests PRIVATE
    ZEVANO_DOOR_ZEVFIX_PATH="$<TARGET_FILE:zevfix>")
endif()
