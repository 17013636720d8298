# Registers a GoogleTest program's tests with CTest in groups that each run in one process: one CTest test
# per GoogleTest suite, and a suite of more than corvane_test_group_size tests in even chunks of it. Starting
# a test program costs a large part of a second (its libraries loaded, every test registered, the rows of its
# parameterized tests made), which one CTest test per GoogleTest test paid for each of its thousands of tests.
#
# Like gtest_discover_tests, the groups are read from `--gtest_list_tests` after each link of the program
# (CorvaneTestGroupsList.cmake writes them into <program>_groups.cmake) and CTest reads that file when it
# runs. A group is named <prefix><suite>, or <prefix><suite>:<chunk>of<chunks> for a chunk, and runs
# `<program> --gtest_filter=<suite>.*` (a chunk lists its tests); GoogleTest's own output names each failed
# test. A group that runs no test fails, so that a wrong filter cannot pass by running nothing.
#
# One test alone: the program itself with --gtest_filter=<suite>.<test>, under scripts/with-test-servers.sh
# and with the group's environment (QT_QPA_PLATFORM=offscreen), or `ctest -R` on its group.
set(corvane_test_group_size 40)
set(corvane_test_groups_list_script "${CMAKE_CURRENT_LIST_DIR}/CorvaneTestGroupsList.cmake")

# corvane_add_test_groups(<target> PREFIX <prefix> [PROPERTIES <name> <value>...]): PROPERTIES are set on
# every group of the program.
function(corvane_add_test_groups target)
  cmake_parse_arguments(ARG "" "PREFIX" "PROPERTIES" ${ARGN})
  set(groups_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_groups.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_groups_include.cmake")
  add_custom_command(TARGET ${target} POST_BUILD
    BYPRODUCTS "${groups_file}"
    COMMAND "${CMAKE_COMMAND}" -D "PROGRAM=$<TARGET_FILE:${target}>" -D "PREFIX=${ARG_PREFIX}"
            -D "GROUP_SIZE=${corvane_test_group_size}" -D "OUTPUT=${groups_file}"
            -P "${corvane_test_groups_list_script}"
    VERBATIM)

  set(properties "")
  foreach(item IN LISTS ARG_PROPERTIES)
    string(APPEND properties " [==[${item}]==]")
  endforeach()
  file(WRITE "${include_file}"
    "if(EXISTS [==[${groups_file}]==])\n"
    "  include([==[${groups_file}]==])\n"
    "  set_tests_properties(\${corvane_test_groups} PROPERTIES${properties}\n"
    "    WORKING_DIRECTORY [==[${CMAKE_CURRENT_BINARY_DIR}]==]\n"
    "    FAIL_REGULAR_EXPRESSION [==[\\[==========\\] Running 0 tests from]==])\n"
    "else()\n"
    "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
