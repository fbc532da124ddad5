# Copies of installed JUCE modules with our fixes applied: the patches under
# cmake/patches/<module>/ (paths relative to the module, applied in name order) are applied at
# configure time to a copy in the build folder. Targets then compile the copy's sources instead of
# the module's. The copy is made again whenever the JUCE package's version, any file of the module
# or a patch changes, so no file of an existing copy outlives the module it came from.
#
# A patch applies exactly or not at all: patch runs without fuzz, and a hunk that needed an offset
# counts as a mismatch too. Either means the installed file is not the one the patch was made
# against; configure stops and names the file. What patch said is printed and kept in
# <build>/patched-juce/<module>.patch.log.

find_program(HALVO_PATCH_TOOL patch REQUIRED)

set(HALVO_JUCE_PATCHES_DIR "${CMAKE_CURRENT_LIST_DIR}/patches")

# The files of the module named in `patch_output` (patch's "patching file" lines) whose hunks did
# not apply exactly, as paths relative to the module; `fallback` when patch named none.
function(halvo_mismatched_patch_targets patch_output fallback out_var)
    string(REPLACE ";" "\\;" patch_output "${patch_output}")
    string(REPLACE "\n" ";" lines "${patch_output}")
    set(current "")
    set(mismatched "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^patching file '?([^']+)'?$")
            set(current "${CMAKE_MATCH_1}")
        elseif(line MATCHES "FAILED|offset|fuzz|Reversed|No file to patch|can't find file|malformed")
            if(current STREQUAL "")
                list(APPEND mismatched ${fallback})
            else()
                list(APPEND mismatched "${current}")
            endif()
        endif()
    endforeach()
    if(NOT mismatched)
        set(mismatched ${fallback})
    endif()
    list(REMOVE_DUPLICATES mismatched)
    set(${out_var} ${mismatched} PARENT_SCOPE)
endfunction()

# Sets `out_var` to the folder of the patched copy of JUCE module `module`.
function(halvo_patched_juce_module module out_var)
    set(original "${JUCE_MODULES_DIR}/${module}")
    set(copy_root "${CMAKE_BINARY_DIR}/patched-juce")
    set(copy "${copy_root}/${module}")
    set(stamp "${copy_root}/${module}.stamp")
    set(log "${copy_root}/${module}.patch.log")
    file(GLOB patches "${HALVO_JUCE_PATCHES_DIR}/${module}/*.patch")
    list(SORT patches)
    if(NOT IS_DIRECTORY "${original}")
        message(FATAL_ERROR "JUCE's module ${module} is not installed at ${original}")
    endif()

    # The files each patch touches, taken from its "+++ b/<path>" lines.
    set(patched_files "")
    foreach(patch_file IN LISTS patches)
        file(STRINGS "${patch_file}" targets REGEX "^\\+\\+\\+ b/")
        set(targets_of_patch "")
        foreach(target_line IN LISTS targets)
            string(REGEX REPLACE "^\\+\\+\\+ b/([^\t ]+).*$" "\\1" relative "${target_line}")
            list(APPEND targets_of_patch "${relative}")
        endforeach()
        get_filename_component(patch_name "${patch_file}" NAME)
        set("targets_of_${patch_name}" ${targets_of_patch})
        list(APPEND patched_files ${targets_of_patch})
    endforeach()
    list(REMOVE_DUPLICATES patched_files)

    # The fingerprint of what the copy is made from: the JUCE package, the patches and every file
    # of the module (a line per file, its hash first, as a path may hold spaces).
    file(GLOB_RECURSE module_files RELATIVE "${original}" "${original}/*")
    list(SORT module_files)
    set(fingerprint "JUCE ${JUCE_VERSION} at ${original}\n")
    foreach(patch_file IN LISTS patches)
        file(SHA256 "${patch_file}" patch_hash)
        string(APPEND fingerprint "patch ${patch_hash} ${patch_file}\n")
    endforeach()
    foreach(relative IN LISTS module_files)
        file(SHA256 "${original}/${relative}" file_hash)
        string(APPEND fingerprint "file ${file_hash} ${relative}\n")
    endforeach()
    foreach(relative IN LISTS patched_files)
        string(APPEND fingerprint "patched ${relative}\n")
    endforeach()
    list(TRANSFORM module_files PREPEND "${original}/" OUTPUT_VARIABLE module_paths)
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
        ${patches} ${module_paths} "${original}")

    set(previous "")
    if(EXISTS "${stamp}")
        file(READ "${stamp}" previous)
    endif()

    if(NOT previous STREQUAL fingerprint OR NOT EXISTS "${copy}")
        file(REMOVE_RECURSE "${copy}")
        file(REMOVE "${stamp}")
        file(COPY "${original}" DESTINATION "${copy_root}")

        # Debian ships some module sources with CRLF line ends; the patches are kept with plain ones.
        foreach(relative IN LISTS patched_files)
            if(EXISTS "${copy}/${relative}")
                file(READ "${copy}/${relative}" text)
                string(REPLACE "\r\n" "\n" text "${text}")
                file(WRITE "${copy}/${relative}" "${text}")
            endif()
        endforeach()

        file(WRITE "${log}" "")
        foreach(patch_file IN LISTS patches)
            get_filename_component(patch_name "${patch_file}" NAME)
            execute_process(
                COMMAND "${HALVO_PATCH_TOOL}" -p1 --forward --batch --fuzz=0 --no-backup-if-mismatch -i "${patch_file}"
                WORKING_DIRECTORY "${copy}"
                RESULT_VARIABLE patch_result
                OUTPUT_VARIABLE patch_output
                ERROR_VARIABLE patch_output)
            string(STRIP "${patch_output}" patch_output)
            file(APPEND "${log}" "${patch_name} (exit ${patch_result}):\n${patch_output}\n\n")
            string(REPLACE "\n" "\n--   " shown "${patch_output}")
            message(STATUS "JUCE's ${module} with ${patch_name}:\n--   ${shown}")

            halvo_mismatched_patch_targets("${patch_output}" "${targets_of_${patch_name}}" mismatched)
            if(NOT patch_result EQUAL 0 OR patch_output MATCHES "FAILED|offset|fuzz")
                list(TRANSFORM mismatched PREPEND "    ${original}/")
                list(JOIN mismatched "\n" mismatched_lines)
                string(REPLACE "\n" "\n    " said "${patch_output}")
                message(FATAL_ERROR
                    "${patch_file} does not apply exactly to JUCE ${JUCE_VERSION}'s ${module}. "
                    "These installed files differ from the ones the patch was made against:\n"
                    "${mismatched_lines}\n"
                    "Make the patch again against them. patch said:\n    ${said}\n")
            endif()
        endforeach()

        # The copy keeps the module's timestamps: the files a patch touches now or touched in the
        # previous copy are made newer than anything built from them, so a changed or removed
        # patch rebuilds what includes them. (Only those: GCC tells a header from its copy by
        # timestamp, and a unit including both would define everything twice.)
        set(touched ${patched_files})
        string(REGEX MATCHALL "(^|\n)patched [^\n]+" previous_patched "${previous}")
        foreach(line IN LISTS previous_patched)
            string(REGEX REPLACE "^\n?patched " "" relative "${line}")
            list(APPEND touched "${relative}")
        endforeach()
        list(REMOVE_DUPLICATES touched)
        foreach(relative IN LISTS touched)
            if(EXISTS "${copy}/${relative}")
                file(TOUCH_NOCREATE "${copy}/${relative}")
            endif()
        endforeach()

        file(WRITE "${stamp}" "${fingerprint}")
    endif()

    set(${out_var} "${copy}" PARENT_SCOPE)
endfunction()

# Builds JUCE's module `module` (one whose target lists the single translation unit
# <module>/<module>.cpp) from its patched copy: the target's unit is replaced by the copy's. Should
# JUCE list the unit otherwise, configure stops instead of building the unpatched module.
function(halvo_build_juce_module_from_copy module)
    halvo_patched_juce_module(${module} copy)
    get_target_property(sources ${module} INTERFACE_SOURCES)
    set(unit "${JUCE_MODULES_DIR}/${module}/${module}.cpp")
    if(NOT unit IN_LIST sources)
        message(FATAL_ERROR "JUCE's ${module} target does not list ${unit}")
    endif()
    list(TRANSFORM sources REPLACE "^${unit}$" "${copy}/${module}.cpp")
    set_property(TARGET ${module} PROPERTY INTERFACE_SOURCES ${sources})
endfunction()
