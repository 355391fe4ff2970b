# The installed package as a sysop meets it: the tree of `cmake --install` in a temporary
# prefix, a board laid out by zevano-newboard, the shipped cron line run as cron runs it.
zevano_tests(packaging_e2e_tests SOURCES ${CMAKE_CURRENT_LIST_DIR}/packaging_e2e_test.cpp
  DEPS zevano_testing zevano_platform)
if(TARGET packaging_e2e_tests)
  add_dependencies(packaging_e2e_tests zevano zevutil zevhost)
  target_compile_definitions(packaging_e2e_tests PRIVATE
    ZEVANO_CMAKE_COMMAND="${CMAKE_COMMAND}" ZEVANO_BINARY_DIR="${PROJECT_BINARY_DIR}"
    ZEVANO_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
endif()
