# The thread-sanitized run (scripts/test-thread-sanitized.sh) selects its tests by the names in its
# list `threaded_tests`, joined into one ctest regular expression. Every suite of the VST3 host
# tests (tests/host) runs threads of a host and of the plug-in, so each must be selected.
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

file(GLOB host_sources "${SOURCE_DIR}/tests/host/*.cpp")
set(suites "")
foreach(source IN LISTS host_sources)
    file(STRINGS "${source}" lines REGEX "^TEST(_F)? *\\( *[A-Za-z0-9_]+")
    foreach(line IN LISTS lines)
        string(REGEX REPLACE "^TEST(_F)? *\\( *([A-Za-z0-9_]+).*$" "\\2" suite "${line}")
        list(APPEND suites "${suite}")
    endforeach()
endforeach()
list(REMOVE_DUPLICATES suites)
if(NOT suites)
    message(FATAL_ERROR "no test suites found under tests/host")
endif()

set(missing "")
foreach(suite IN LISTS suites)
    if(NOT "${suite}.AnyCase" MATCHES "${filter}")
        list(APPEND missing "${suite}")
    endif()
endforeach()
if(missing)
    list(JOIN missing ", " missing_text)
    message(FATAL_ERROR "the thread-sanitized run leaves out the host test suites: ${missing_text}")
endif()
message(STATUS "the thread-sanitized run selects every host test suite: ${suites}")
