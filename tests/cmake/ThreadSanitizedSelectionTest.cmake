# The thread-sanitized run (scripts/test-thread-sanitized.sh) selects its tests by the names in its
# list `threaded_tests`, joined into one ctest regular expression. It must select every suite that
# runs a thread of the product's own next to the test's:
# - every suite of the VST3 host tests (tests/host): they run threads of a host and of the plug-in;
# - every suite of a test file that starts a thread itself (std::thread, juce::Thread, a thread
#   pool, an asynchronous launch), uses a class of the product whose own code starts one (found in
#   the product's sources, with the classes that hold one of those), or includes a test helper
#   that starts one.
# A suite found here and missing from the list fails this test with its name and why it counts.
#   cmake -DSOURCE_DIR=... -P <this>

cmake_minimum_required(VERSION 3.25)

file(READ "${SOURCE_DIR}/scripts/test-thread-sanitized.sh" script)
string(FIND "${script}" "threaded_tests=(" list_start)
if(list_start LESS 0)
    message(FATAL_ERROR "scripts/test-thread-sanitized.sh has no list threaded_tests=( ... )")
endif()
string(SUBSTRING "${script}" ${list_start} -1 list_text)
string(FIND "${list_text}" "\n)" list_end) # the line that closes the list
if(list_end LESS 0)
    message(FATAL_ERROR "the list threaded_tests of scripts/test-thread-sanitized.sh has no end")
endif()
string(SUBSTRING "${list_text}" 0 ${list_end} list_text)

# The quoted names, comments left out.
string(REGEX REPLACE "#[^\n]*" "" list_text "${list_text}")
string(REGEX MATCHALL "'[^']+'" quoted "${list_text}")
set(names "")
foreach(name IN LISTS quoted)
    string(REPLACE "'" "" name "${name}")
    list(APPEND names "${name}")
endforeach()
if(NOT names)
    message(FATAL_ERROR "the script's list threaded_tests names no test")
endif()
list(JOIN names "|" filter)

# The suites a test source defines.
function(suites_of source out_var)
    file(STRINGS "${source}" lines REGEX "^(TYPED_)?TEST(_F|_P)? *\\( *[A-Za-z0-9_]+")
    set(suites "")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^(TYPED_)?TEST(_F|_P)? *\\( *([A-Za-z0-9_]+).*$" "\\3" suite "${line}")
        list(APPEND suites "${suite}")
    endforeach()
    list(REMOVE_DUPLICATES suites)
    set(${out_var} "${suites}" PARENT_SCOPE)
endfunction()

# ------------------------------------------------------------------------------------------------
# Every suite of the host tests.
file(GLOB host_sources "${SOURCE_DIR}/tests/host/*.cpp")
set(host_suites "")
foreach(source IN LISTS host_sources)
    suites_of("${source}" suites)
    list(APPEND host_suites ${suites})
endforeach()
if(NOT host_suites)
    message(FATAL_ERROR "no test suites found under tests/host")
endif()

set(missing "")
foreach(suite IN LISTS host_suites)
    if(NOT "${suite}.AnyCase" MATCHES "${filter}")
        list(APPEND missing "${suite} (a host test)")
    endif()
endforeach()

# ------------------------------------------------------------------------------------------------
# Code that starts a thread: a std::thread made or held, a juce::Thread subclass started, a pool,
# an asynchronous launch.
set(starts_thread "std::j?thread[ \t]*[({]|std::j?thread[ \t]+[A-Za-z_][A-Za-z0-9_]*[ \t]*[({;=]|std::vector<std::j?thread>|startThread[ \t]*\\(|ThreadPool|std::async|Thread::launch|public[ \t]+(juce::)?Thread[^A-Za-z0-9_:]")

# The product's classes whose own code starts a thread, by their files' names...
set(product_folders dsp_core service plugin gui ui_core ui_components ui_panels transfer_function_editor)
set(product_files "")
foreach(folder IN LISTS product_folders)
    file(GLOB_RECURSE found "${SOURCE_DIR}/${folder}/*.cpp" "${SOURCE_DIR}/${folder}/*.h")
    list(APPEND product_files ${found})
endforeach()
set(thread_classes "")
foreach(file IN LISTS product_files)
    file(READ "${file}" text)
    if(text MATCHES "${starts_thread}")
        get_filename_component(class "${file}" NAME_WE)
        list(APPEND thread_classes "${class}")
    endif()
endforeach()
list(REMOVE_DUPLICATES thread_classes)
if(NOT thread_classes)
    message(FATAL_ERROR "no class of the product starts a thread: the scan is broken")
endif()
# ...and the classes that hold one of them (a header of the product that includes theirs).
list(JOIN thread_classes "|" thread_class_names)
set(holders "")
foreach(file IN LISTS product_files)
    if(NOT file MATCHES "\\.h$")
        continue()
    endif()
    file(READ "${file}" text)
    if(text MATCHES "#include \"[^\"]*/(${thread_class_names})\\.h\"")
        get_filename_component(class "${file}" NAME_WE)
        list(APPEND holders "${class}")
    endif()
endforeach()
list(APPEND thread_classes ${holders})
list(REMOVE_DUPLICATES thread_classes)
list(JOIN thread_classes "|" thread_class_names)

# Test helpers that start a thread.
file(GLOB_RECURSE test_helpers "${SOURCE_DIR}/tests/*.h" "${SOURCE_DIR}/tests/support/*.cpp")
set(threaded_helpers "")
foreach(file IN LISTS test_helpers)
    if(file MATCHES "/tests/realtime/")
        continue()
    endif()
    file(READ "${file}" text)
    if(text MATCHES "${starts_thread}")
        get_filename_component(helper "${file}" NAME_WE)
        list(APPEND threaded_helpers "${helper}")
    endif()
endforeach()
list(REMOVE_DUPLICATES threaded_helpers)
list(JOIN threaded_helpers "|" threaded_helper_names)

# Every suite of a test file that starts a thread, uses such a class or includes such a helper.
# tests/realtime is a project of its own; tests/gallery only draws.
file(GLOB_RECURSE test_sources "${SOURCE_DIR}/tests/*.cpp")
set(threaded_suite_count 0)
foreach(source IN LISTS test_sources)
    if(source MATCHES "/tests/(realtime|support|gallery)/|/loaded-module/")
        continue()
    endif()
    file(READ "${source}" text)
    set(reason "")
    if(text MATCHES "${starts_thread}")
        set(reason "starts a thread: ${CMAKE_MATCH_0}")
    elseif(text MATCHES "[^A-Za-z0-9_](${thread_class_names})[^A-Za-z0-9_]")
        set(reason "uses ${CMAKE_MATCH_1}, which starts a thread")
    elseif(threaded_helper_names AND text MATCHES "#include \"[^\"]*(${threaded_helper_names})\\.h\"")
        set(reason "includes ${CMAKE_MATCH_1}.h, which starts a thread")
    endif()
    if(NOT reason)
        continue()
    endif()
    suites_of("${source}" suites)
    file(RELATIVE_PATH relative "${SOURCE_DIR}" "${source}")
    # Selected suites run only if the script builds their executable (one per folder of tests/).
    string(REGEX REPLACE "^tests/([^/]+)/.*$" "\\1_tests" executable "${relative}")
    string(REGEX REPLACE "^host_tests$" "vst3_host_tests" executable "${executable}")
    if(NOT script MATCHES "--target[^\n]*(\\\n[^\n]*)*[ \t]${executable}[ \t\n\\]")
        list(APPEND missing "the executable ${executable} (${relative} ${reason}): the script does not build it")
    endif()
    foreach(suite IN LISTS suites)
        math(EXPR threaded_suite_count "${threaded_suite_count} + 1")
        if(NOT "${suite}.AnyCase" MATCHES "${filter}")
            list(APPEND missing "${suite} (${relative} ${reason})")
        endif()
    endforeach()
endforeach()

if(missing)
    list(JOIN missing "\n  " missing_text)
    message(FATAL_ERROR "the thread-sanitized run (threaded_tests in scripts/test-thread-sanitized.sh) "
        "leaves out these suites:\n  ${missing_text}")
endif()
message(STATUS "the thread-sanitized run selects every host test suite and the ${threaded_suite_count} "
    "suites that start threads; the product's classes that start one: ${thread_classes}")
