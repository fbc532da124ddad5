# One CTest entry per GoogleTest suite of an executable (its tests run in one process, with
# --gtest_filter=<suite>.*), instead of gtest_discover_tests' one process per test case: starting a
# test process (loading the executable, JUCE's GUI initialisation, an X connection) costs far more
# than most of our cases, so a suite's cases share one. A failing case still fails its entry, and
# --output-on-failure shows GoogleTest's report of it.
#
# Like gtest_discover_tests(... DISCOVERY_MODE PRE_TEST), the suites are listed when ctest runs,
# and listed again only after the executable was rebuilt.

set(HALVO_TEST_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/HalvoListTestSuites.cmake")

# halvo_add_test_suites(<target> [TIMEOUT <seconds>])
# The entries are named <target>.<suite>; a larger suite gets a larger COST, so a parallel run
# starts it early.
function(halvo_add_test_suites target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "TIMEOUT" "")
    if(NOT arg_TIMEOUT)
        set(arg_TIMEOUT 600)
    endif()
    set(base "${CMAKE_CURRENT_BINARY_DIR}/${target}")
    set(suites_file "${base}_suites.cmake")
    string(CONCAT include_content
        "if(EXISTS \"$<TARGET_FILE:${target}>\")\n"
        "  if(NOT EXISTS \"${suites_file}\" OR\n"
        "     NOT \"${suites_file}\" IS_NEWER_THAN \"$<TARGET_FILE:${target}>\" OR\n"
        "     NOT \"${suites_file}\" IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")\n"
        "    execute_process(COMMAND \"${CMAKE_COMMAND}\"\n"
        "      \"-DEXECUTABLE=$<TARGET_FILE:${target}>\"\n"
        "      \"-DPREFIX=${target}\"\n"
        "      \"-DWORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR}\"\n"
        "      \"-DTIMEOUT=${arg_TIMEOUT}\"\n"
        "      \"-DOUTPUT=${suites_file}\"\n"
        "      -P \"${HALVO_TEST_SUITES_SCRIPT}\")\n"
        "  endif()\n"
        "  include(\"${suites_file}\")\n"
        "else()\n"
        "  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
        "endif()\n")
    file(GENERATE OUTPUT "${base}_suites_include.cmake" CONTENT "${include_content}")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_suites_include.cmake")
endfunction()
