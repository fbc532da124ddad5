# Configures a small project that makes a patched copy of JUCE's plug-in client module (through
# cmake/HalvoPatchedJuceModule.cmake, with the project's own patches) from a stand-in module: the
# files the patches touch, copied from the installed module, and one file no patch touches. Each
# step changes the stand-in and configures again:
# - a patched file that differs from the one the patches were made against (a changed context
#   line that patch would take with fuzz, lines that shift a hunk) stops configure, naming it;
# - a changed file no patch touches makes a new copy holding the change.
#   cmake -DSOURCE_DIR=... -DJUCE_MODULES_DIR=... -DWORK_DIR=... -DGENERATOR=... -P <this>
# WORK_DIR is made afresh and removed at the end.

cmake_minimum_required(VERSION 3.25)

set(module juce_audio_plugin_client)
set(stand_in "${WORK_DIR}/modules/${module}")
set(wrapper "VST3/juce_VST3_Wrapper.cpp")
file(REMOVE_RECURSE "${WORK_DIR}")

# The stand-in module.
file(GLOB patches "${SOURCE_DIR}/cmake/patches/${module}/*.patch")
if(NOT patches)
    message(FATAL_ERROR "no patches under ${SOURCE_DIR}/cmake/patches/${module}")
endif()
foreach(patch_file IN LISTS patches)
    file(STRINGS "${patch_file}" targets REGEX "^\\+\\+\\+ b/")
    foreach(target_line IN LISTS targets)
        string(REGEX REPLACE "^\\+\\+\\+ b/([^\t ]+).*$" "\\1" relative "${target_line}")
        get_filename_component(folder "${stand_in}/${relative}" DIRECTORY)
        file(MAKE_DIRECTORY "${folder}")
        file(COPY_FILE "${JUCE_MODULES_DIR}/${module}/${relative}" "${stand_in}/${relative}")
    endforeach()
endforeach()
file(READ "${stand_in}/${wrapper}" original_wrapper)
file(WRITE "${stand_in}/unpatched.h" "first\n")

file(WRITE "${WORK_DIR}/project/CMakeLists.txt" "
cmake_minimum_required(VERSION 3.25)
project(patched_juce_module_check LANGUAGES NONE)
set(JUCE_MODULES_DIR \"${WORK_DIR}/modules\")
set(JUCE_VERSION 7.0.5)
include(\"${SOURCE_DIR}/cmake/HalvoPatchedJuceModule.cmake\")
halvo_patched_juce_module(${module} copy)
")
set(copy "${WORK_DIR}/build/patched-juce/${module}")

set(failures "")
macro(fail what)
    string(APPEND failures "${step}: ${what}\n")
endmacro()

# Rewrites the stand-in's wrapper: `from` (found exactly once in the installed one) becomes `to`.
function(change_wrapper from to)
    string(FIND "${original_wrapper}" "${from}" first)
    string(FIND "${original_wrapper}" "${from}" last REVERSE)
    if(first EQUAL -1 OR NOT first EQUAL last)
        message(FATAL_ERROR "the installed wrapper does not hold \"${from}\" exactly once")
    endif()
    string(REPLACE "${from}" "${to}" changed "${original_wrapper}")
    file(WRITE "${stand_in}/${wrapper}" "${changed}")
endfunction()

# Each step: what it changes, then whether configure must succeed.
set(include_line "#include \"../utility/juce_IncludeSystemHeaders.h\"")
set(steps
    "unchanged" "succeeds"
    "a file no patch touches changes" "succeeds"
    "a context line of a patched file changes" "fails"
    "lines before every hunk of a patched file" "fails"
    "the patched file as installed again" "succeeds")
while(steps)
    list(POP_FRONT steps step expected)
    if(step STREQUAL "a file no patch touches changes")
        file(WRITE "${stand_in}/unpatched.h" "second\n")
    elseif(step STREQUAL "a context line of a patched file changes")
        # The first line of a hunk's context: patch's default fuzz ignores it.
        change_wrapper("${include_line}" "${include_line} // changed")
    elseif(step STREQUAL "lines before every hunk of a patched file")
        file(WRITE "${stand_in}/${wrapper}" "// one line more\n${original_wrapper}")
    elseif(step STREQUAL "the patched file as installed again")
        file(WRITE "${stand_in}/${wrapper}" "${original_wrapper}")
    endif()

    execute_process(
        COMMAND "${CMAKE_COMMAND}" -G "${GENERATOR}" -S "${WORK_DIR}/project" -B "${WORK_DIR}/build"
        RESULT_VARIABLE result
        OUTPUT_VARIABLE output
        ERROR_VARIABLE output)

    if(expected STREQUAL "fails")
        if(result EQUAL 0)
            fail("configure succeeded")
        elseif(NOT output MATCHES "does not apply exactly")
            fail("configure failed for another reason:\n${output}")
        else()
            string(FIND "${output}" "    ${stand_in}/${wrapper}\n" named)
            if(named EQUAL -1)
                fail("the message does not name ${stand_in}/${wrapper}:\n${output}")
            endif()
        endif()
    elseif(NOT result EQUAL 0)
        fail("configure failed:\n${output}")
    else()
        file(READ "${copy}/unpatched.h" unpatched)
        file(READ "${stand_in}/unpatched.h" installed)
        if(NOT unpatched STREQUAL installed)
            fail("the copy holds \"${unpatched}\" of a file that now holds \"${installed}\"")
        endif()
        file(READ "${copy}/${wrapper}" patched_wrapper)
        if(patched_wrapper STREQUAL original_wrapper)
            fail("the copy's wrapper is not patched")
        endif()
        if(NOT output MATCHES "patching file ${wrapper}" AND step STREQUAL "unchanged")
            fail("what patch said is not shown:\n${output}")
        endif()
    endif()
endwhile()

file(REMOVE_RECURSE "${WORK_DIR}")
if(failures)
    message(FATAL_ERROR "${failures}")
endif()
