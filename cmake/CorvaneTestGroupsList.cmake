# Run after each link of a test program (cmake -P, from CorvaneTestGroups.cmake): reads the program's tests
# from `--gtest_list_tests` and writes OUTPUT, the CTest file that adds one test per group and lists the
# groups' names in corvane_test_groups.
#
#   cmake -D PROGRAM=<program> -D PREFIX=<prefix> -D GROUP_SIZE=<n> -D OUTPUT=<file> -P CorvaneTestGroupsList.cmake
foreach(variable PROGRAM PREFIX GROUP_SIZE OUTPUT)
  if(NOT DEFINED ${variable})
    message(FATAL_ERROR "CorvaneTestGroupsList.cmake needs -D ${variable}=...")
  endif()
endforeach()

execute_process(COMMAND "${PROGRAM}" --gtest_list_tests
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE errors
  RESULT_VARIABLE status
  TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${status}):\n${listing}\n${errors}")
endif()

# A suite's line is its name and a dot ("Rows/Suite." or "Typed/0.  # TypeParam = int"); each of its tests
# follows on a line of its own, indented by two ("  Name/3  # GetParam() = ..."). Names hold no space, ';' or
# bracket; the comments after them can, so they are neutralised before the text is split into lines.
string(REPLACE ";" "," listing "${listing}")
string(REPLACE "[" "(" listing "${listing}")
string(REPLACE "]" ")" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #]+)\\.( |$)")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(tests_of_${suite} "")
  elseif(line MATCHES "^  ([^ #]+)")
    set(test "${CMAKE_MATCH_1}")
    if(NOT DEFINED suite)
      message(FATAL_ERROR "${PROGRAM} listed a test before its suite: ${line}")
    endif()
    # A disabled test is not run, as GoogleTest runs none unless asked.
    if(NOT suite MATCHES "(^|/)DISABLED_" AND NOT test MATCHES "^DISABLED_")
      list(APPEND tests_of_${suite} "${suite}.${test}")
    endif()
  endif()
endforeach()

set(script "")
set(names "")
foreach(suite IN LISTS suites)
  list(LENGTH tests_of_${suite} count)
  if(count EQUAL 0)
    continue()
  endif()
  if(count LESS_EQUAL GROUP_SIZE)
    set(name "${PREFIX}${suite}")
    string(APPEND script "add_test([==[${name}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n")
    list(APPEND names "${name}")
    continue()
  endif()
  # Chunks of even sizes, each a run of neighbouring tests.
  math(EXPR chunks "(${count} + ${GROUP_SIZE} - 1) / ${GROUP_SIZE}")
  math(EXPR last_chunk "${chunks} - 1")
  foreach(chunk RANGE ${last_chunk})
    math(EXPR first "${chunk} * ${count} / ${chunks}")
    math(EXPR length "(${chunk} + 1) * ${count} / ${chunks} - ${first}")
    list(SUBLIST tests_of_${suite} ${first} ${length} members)
    list(JOIN members ":" filter)
    math(EXPR number "${chunk} + 1")
    set(name "${PREFIX}${suite}:${number}of${chunks}")
    string(APPEND script "add_test([==[${name}]==] [==[${PROGRAM}]==] [==[--gtest_filter=${filter}]==])\n")
    list(APPEND names "${name}")
  endforeach()
endforeach()

set(quoted "")
foreach(name IN LISTS names)
  string(APPEND quoted " [==[${name}]==]")
endforeach()
string(APPEND script "set(corvane_test_groups${quoted})\n")
file(WRITE "${OUTPUT}" "${script}")
