# JUCE's curl stream as the patches under cmake/patches/juce_core leave it (the patched copy of
# juce_core in the build folder) compiles where JUCE is set up otherwise than in this build:
# - with curl loaded at run time (JUCE_LOAD_CURL_SYMBOLS_LAZILY=1) it names no function of curl
#   directly: such a module is not linked against curl, and would not load;
# - against curl headers older than 7.87.0, which have no CURLOPT_QUICK_EXIT.
# Each is a syntax-only compile of the copy's juce_core.cpp against stand-in curl headers that
# include the real ones and then change what the case needs.
#   cmake -DPATCHED_JUCE_DIR=<build>/patched-juce -DCXX=<compiler> -DWORK_DIR=<folder> -P <this>

cmake_minimum_required(VERSION 3.25)

if(NOT EXISTS "${PATCHED_JUCE_DIR}/juce_core/juce_core.cpp")
    message(FATAL_ERROR "no patched copy of juce_core under ${PATCHED_JUCE_DIR}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")

# Curl loaded at run time: the curl functions are marked, and any direct use of one is reported.
set(marker "named directly although JUCE loads curl at run time")
file(WRITE "${WORK_DIR}/lazy/curl/curl.h" "#include_next <curl/curl.h>
extern \"C\" {
CURL* curl_easy_init (void) __attribute__ ((deprecated (\"${marker}\")));
void curl_easy_cleanup (CURL*) __attribute__ ((deprecated (\"${marker}\")));
CURLM* curl_multi_init (void) __attribute__ ((deprecated (\"${marker}\")));
}
")
# Headers of a curl before 7.87.0: no quick exit, and the older version number.
file(WRITE "${WORK_DIR}/older/curl/curl.h" "#define CURLOPT_QUICK_EXIT HALVO_QUICK_EXIT_OF_A_NEWER_CURL
#include_next <curl/curl.h>
#undef CURLOPT_QUICK_EXIT
#undef LIBCURL_VERSION_NUM
#define LIBCURL_VERSION_NUM 0x075600
")

set(failures "")
foreach(case IN ITEMS lazy older)
    set(definitions -DJUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1 -DNDEBUG=1 -DJUCE_USE_CURL=1)
    if(case STREQUAL "lazy")
        list(APPEND definitions -DJUCE_LOAD_CURL_SYMBOLS_LAZILY=1)
    else()
        list(APPEND definitions -DJUCE_LOAD_CURL_SYMBOLS_LAZILY=0)
    endif()
    execute_process(
        COMMAND "${CXX}" -std=c++20 -fsyntax-only -Wdeprecated-declarations ${definitions}
            -I "${WORK_DIR}/${case}" -I "${PATCHED_JUCE_DIR}" "${PATCHED_JUCE_DIR}/juce_core/juce_core.cpp"
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)
    if(NOT result EQUAL 0 OR output MATCHES "${marker}")
        string(REGEX MATCHALL "[^\n]*(error|${marker})[^\n]*" reported "${output}")
        list(JOIN reported "\n    " reported)
        list(APPEND failures "${case}:\n    ${reported}")
    endif()
endforeach()

if(failures)
    list(JOIN failures "\n  " failures)
    message(FATAL_ERROR "the patched juce_core does not compile as it should:\n  ${failures}")
endif()
message(STATUS "the patched juce_core compiles with curl loaded at run time and with older curl headers")
