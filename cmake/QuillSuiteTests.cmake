# Run at build time (cmake -P) after a test executable links: lists its test cases and writes one
# CTest test per test suite (`--gtest_filter=Suite.*`). A process per case paid the start-up of the
# process, Qt and the sanitizer runtime over a thousand times; gtest still names each failing case.
#
#   -D TEST_EXECUTABLE=... -D TEST_WORKING_DIR=... -D CTEST_FILE=... -D TEST_TIMEOUT=<s>
#   -D TEST_PROPERTIES=<set_tests_properties arguments> -D TEST_DISCOVERY_TIMEOUT=<s>
cmake_minimum_required(VERSION 3.25)

execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
  TIMEOUT ${TEST_DISCOVERY_TIMEOUT}
  OUTPUT_VARIABLE output
  ERROR_VARIABLE errors
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${output}\n${errors}")
endif()

# Suite lines start in the first column and end with '.' (typed suites add "# TypeParam = ...");
# case lines are indented. Suites keep their order; disabled cases are counted apart.
string(REPLACE ";" "\\;" output "${output}")
string(REPLACE "\n" ";" lines "${output}")
set(suites "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(enabled_${suite} 0)
    set(disabled_${suite} 0)
  elseif(suite AND line MATCHES "^  ([^ ]+)")
    if(suite MATCHES "^DISABLED_" OR CMAKE_MATCH_1 MATCHES "^DISABLED_")
      math(EXPR disabled_${suite} "${disabled_${suite}} + 1")
    else()
      math(EXPR enabled_${suite} "${enabled_${suite}} + 1")
    endif()
  endif()
endforeach()

set(script "")
foreach(suite IN LISTS suites)
  if(enabled_${suite} GREATER 0)
    # A suite gets the time-out of one case plus 20 s for each further case.
    math(EXPR timeout "${TEST_TIMEOUT} + 20 * (${enabled_${suite}} - 1)")
    string(APPEND script
      "add_test([==[${suite}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]"
      " TIMEOUT ${timeout}"
      # Larger suites start first, so that no long one is left running alone at the end.
      " COST ${enabled_${suite}}"
      # Printed by tests/support/TestMain.cpp only when nothing failed and nothing passed.
      " SKIP_REGULAR_EXPRESSION [==[every selected test was skipped]==]")
    foreach(property IN LISTS TEST_PROPERTIES)
      string(APPEND script " [==[${property}]==]")
    endforeach()
    string(APPEND script ")\n")
  endif()
  if(disabled_${suite} GREATER 0)
    # Shown by ctest as disabled, as each disabled case was before.
    string(APPEND script
      "add_test([==[${suite}.DISABLED]==] [==[${TEST_EXECUTABLE}]==])\n"
      "set_tests_properties([==[${suite}.DISABLED]==] PROPERTIES DISABLED TRUE")
    foreach(property IN LISTS TEST_PROPERTIES)
      string(APPEND script " [==[${property}]==]")
    endforeach()
    string(APPEND script ")\n")
  endif()
endforeach()
file(WRITE "${CTEST_FILE}" "${script}")
