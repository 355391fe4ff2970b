# Whole-door tests of the runtime's session (colour codes, display files, time, idle and sysop
# keys) over the door harness, with a probe door built on the runtime and its session.
add_executable(session_probe ${CMAKE_CURRENT_LIST_DIR}/session_probe.cpp)
target_link_libraries(session_probe PRIVATE zevano_doorrt)
if(TARGET door_e2e_tests)
  target_sources(door_e2e_tests PRIVATE ${CMAKE_CURRENT_LIST_DIR}/door_session_e2e_test.cpp)
  add_dependencies(door_e2e_tests session_probe)
  target_compile_definitions(door_e2e_tests PRIVATE
    ZEVANO_SESSION_PROBE_PATH="$<TARGET_FILE:session_probe>")
endif()
