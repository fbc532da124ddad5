# Run by ctest (see HalvoTestSuites.cmake): lists the suites of a GoogleTest executable and writes
# one CTest entry per suite into OUTPUT.
#   cmake -DEXECUTABLE=... -DPREFIX=... -DWORKING_DIRECTORY=... -DTIMEOUT=... -DOUTPUT=... -P <this>

execute_process(
    COMMAND "${EXECUTABLE}" --gtest_list_tests
    WORKING_DIRECTORY "${WORKING_DIRECTORY}"
    TIMEOUT 60
    RESULT_VARIABLE list_result
    OUTPUT_VARIABLE list_output
    ERROR_VARIABLE list_output)

set(content "")
if(NOT list_result EQUAL 0)
    # An executable that cannot list its tests becomes one failing entry that shows why.
    string(APPEND content
        "add_test([==[${PREFIX}.LIST_TESTS]==] \"${EXECUTABLE}\" --gtest_list_tests)\n"
        "set_tests_properties([==[${PREFIX}.LIST_TESTS]==] PROPERTIES"
        " WORKING_DIRECTORY \"${WORKING_DIRECTORY}\""
        " FAIL_REGULAR_EXPRESSION \".*\")\n")
    file(WRITE "${OUTPUT}" "${content}")
    return()
endif()

# GoogleTest lists "Suite." (maybe followed by "  # TypeParam = ...") at the line start and the
# suite's cases indented below it. Cases disabled with DISABLED_ stay out, as GoogleTest skips them.
string(REPLACE ";" "\\;" list_output "${list_output}")
string(REPLACE "\n" ";" lines "${list_output}")
set(suite "")
set(suites "")
foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.( |$)")
        set(suite "${CMAKE_MATCH_1}")
        if(suite MATCHES "^DISABLED_|/DISABLED_")
            set(suite "")
        endif()
    elseif(suite AND line MATCHES "^  ([^ #]+)")
        if(NOT CMAKE_MATCH_1 MATCHES "^DISABLED_")
            if(NOT DEFINED count_${suite})
                list(APPEND suites "${suite}")
                set(count_${suite} 0)
            endif()
            math(EXPR count_${suite} "${count_${suite}} + 1")
        endif()
    endif()
endforeach()

# Suites that drive a real window holding the X keyboard focus, with its menus and dialogs, or
# move the server's own pointer: the whole run shares one X server, and a window of another test
# process taking the focus closes their menus, or lies under their pointer and takes its presses.
# They run with no other test beside them.
cmake_policy(SET CMP0057 NEW)
set(focus_owning_suites ShortcutsInAnAppWindowTest SaveBoxesTest NoticeCloseButton DialogPlacement
    Shares/PresetPicksOnAShare)

foreach(suite IN LISTS suites)
    set(name "${PREFIX}.${suite}")
    set(serial "")
    if(suite IN_LIST focus_owning_suites)
        set(serial " RUN_SERIAL TRUE")
    endif()
    string(APPEND content
        "add_test([==[${name}]==] \"${EXECUTABLE}\" [==[--gtest_filter=${suite}.*]==])\n"
        "set_tests_properties([==[${name}]==] PROPERTIES"
        " WORKING_DIRECTORY \"${WORKING_DIRECTORY}\" TIMEOUT ${TIMEOUT} COST ${count_${suite}}${serial})\n")
endforeach()
file(WRITE "${OUTPUT}" "${content}")
