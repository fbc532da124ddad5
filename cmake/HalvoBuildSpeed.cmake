# Build speed: precompiled JUCE headers and unity batches (the compiler cache stays for repeated
# builds; see CMakeLists.txt).
#
# A translation unit that includes the JUCE GUI or processor headers spends about half its time
# parsing them. A precompiled header holds them, but it serves only compilations with the same flags
# (position independent code, plug-in definitions): the library has one, and the executables that
# link it (tests, benchmarks, gallery) share another. Loading it costs a few seconds, more than
# parsing juce_core alone, so the layers that never include the GUI modules go without.

option(HALVO_PRECOMPILED_HEADERS "Precompile the JUCE module headers" ON)
# Measured on the library's own sources, loading the large header cost as much as it saved (its
# sources are many, small and mostly need only part of JUCE), so the library goes without unless asked.
option(HALVO_LIBRARY_PRECOMPILED_HEADER "Precompile the JUCE module headers for the library too" OFF)
option(HALVO_UNITY_TESTS "Compile test, benchmark and gallery sources in unity batches" ON)
set(HALVO_UNITY_BATCH_SIZE 8 CACHE STRING "Sources per unity batch")
option(HALVO_UNITY_LIBRARY "Compile the library's sources in unity batches" ON)
set(HALVO_LIBRARY_BATCH_SIZE 4 CACHE STRING "Sources per unity batch of the library")

set(HALVO_JUCE_PCH "$<$<COMPILE_LANGUAGE:CXX>:${CMAKE_CURRENT_LIST_DIR}/HalvoJuceHeaders.h>")
# GCC drops a precompiled header it cannot use (one made with other flags) without a word and
# parses everything again: every compilation meant to use one says so when that happens.
set(HALVO_PCH_CHECK "$<$<COMPILE_LANGUAGE:CXX>:-Winvalid-pch>")

# The library's header, for its GUI layers. JUCE's own module sources configure the module
# headers before they include them, so they compile without it.
function(halvo_add_library_pch target)
    if(NOT HALVO_PRECOMPILED_HEADERS OR NOT HALVO_LIBRARY_PRECOMPILED_HEADER)
        return()
    endif()
    get_target_property(target_dir ${target} SOURCE_DIR)
    file(GLOB juce_sources "${JUCE_MODULES_DIR}/*/*.cpp" "${CMAKE_BINARY_DIR}/patched-juce/*/*.cpp")
    halvo_collect_sources(core_only_sources ${ARGN})
    set_source_files_properties(${juce_sources} ${core_only_sources} DIRECTORY "${target_dir}"
        PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
    target_precompile_headers(${target} PRIVATE ${HALVO_JUCE_PCH})
    target_compile_options(${target} PRIVATE ${HALVO_PCH_CHECK})
endfunction()

# The executables' header is built by an object library of its own: the benchmarks and the gallery
# need not wait for a test target, and nothing waits for the library to be linked. Its flags are an
# executable's (the later -fPIE overrides the -fPIC every user of the library gets).
function(halvo_add_executable_pch library)
    if(NOT HALVO_PRECOMPILED_HEADERS)
        return()
    endif()
    add_library(halvo_executable_pch OBJECT "${CMAKE_SOURCE_DIR}/cmake/HalvoPchAnchor.cpp")
    target_link_libraries(halvo_executable_pch PRIVATE ${library})
    target_compile_options(halvo_executable_pch PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
    target_precompile_headers(halvo_executable_pch PRIVATE ${HALVO_JUCE_PCH})
    target_compile_options(halvo_executable_pch PRIVATE ${HALVO_PCH_CHECK})
endfunction()

# For an executable linking the library: the shared precompiled header, and (unless NO_UNITY is
# given) its sources in unity batches (one parse of the shared headers and one copy of their
# inline code per batch).
function(halvo_speed_up_executable target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "NO_UNITY" "" "")
    if(TARGET halvo_executable_pch)
        target_precompile_headers(${target} REUSE_FROM halvo_executable_pch)
        target_compile_options(${target} PRIVATE ${HALVO_PCH_CHECK})
        # An object library's sources (linked into executables) get the library's -fPIC; the
        # header serves only -fPIE compilations (GCC otherwise warns and parses everything again).
        get_target_property(target_type ${target} TYPE)
        if(target_type STREQUAL "OBJECT_LIBRARY")
            target_compile_options(${target} PRIVATE ${CMAKE_CXX_COMPILE_OPTIONS_PIE})
        endif()
    endif()
    if(HALVO_UNITY_TESTS AND NOT arg_NO_UNITY)
        set_target_properties(${target} PROPERTIES
            UNITY_BUILD ON
            UNITY_BUILD_BATCH_SIZE ${HALVO_UNITY_BATCH_SIZE})
    endif()
endfunction()

# The library's own sources in unity batches: a few neighbours of one folder per batch, so the
# batch parses the JUCE headers they share once, and a change recompiles only a handful of files.
# JUCE's module sources (added by the JUCE targets) stay out: they carry their own configuration.
# Sources listed in `outside` compile alone (file-local helpers under names a neighbour uses too).
function(halvo_batch_library_sources target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;OUTSIDE")
    if(NOT HALVO_UNITY_LIBRARY)
        return()
    endif()
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
    set(batched ${arg_SOURCES})
    foreach(alone IN LISTS arg_OUTSIDE)
        list(REMOVE_ITEM batched "${CMAKE_SOURCE_DIR}/${alone}")
    endforeach()
    list(SORT batched)
    set(folder "")
    foreach(source IN LISTS batched)
        get_filename_component(source_folder "${source}" DIRECTORY)
        if(NOT source_folder STREQUAL folder OR count EQUAL HALVO_LIBRARY_BATCH_SIZE)
            if(NOT source_folder STREQUAL folder)
                set(folder "${source_folder}")
                set(batch 0)
            endif()
            math(EXPR batch "${batch} + 1")
            set(count 0)
            file(RELATIVE_PATH group "${CMAKE_SOURCE_DIR}" "${folder}")
            string(MAKE_C_IDENTIFIER "${group}_${batch}" group)
        endif()
        set_source_files_properties("${source}" PROPERTIES UNITY_GROUP "${group}")
        math(EXPR count "${count} + 1")
    endforeach()
endfunction()
