# Copies of installed JUCE modules with our fixes applied: the patches under
# cmake/patches/<module>/ (paths relative to the module) are applied at configure time to a copy
# in the build folder, made again whenever a patched file or a patch changes. Targets then compile
# the copy's sources instead of the module's.

find_program(HALVO_PATCH_TOOL patch REQUIRED)

# Sets `out_var` to the folder of the patched copy of JUCE module `module`.
function(halvo_patched_juce_module module out_var)
    set(original "${JUCE_MODULES_DIR}/${module}")
    set(copy_root "${CMAKE_BINARY_DIR}/patched-juce")
    set(copy "${copy_root}/${module}")
    set(stamp "${copy_root}/${module}.stamp")
    file(GLOB patches "${CMAKE_SOURCE_DIR}/cmake/patches/${module}/*.patch")
    list(SORT patches)

    # The files the patches touch, taken from their "+++ b/<path>" lines.
    set(patched_files "")
    foreach(patch_file IN LISTS patches)
        file(STRINGS "${patch_file}" targets REGEX "^\\+\\+\\+ b/")
        foreach(target_line IN LISTS targets)
            string(REGEX REPLACE "^\\+\\+\\+ b/([^\t ]+).*$" "\\1" relative "${target_line}")
            list(APPEND patched_files "${relative}")
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES patched_files)

    set(inputs ${patches})
    foreach(relative IN LISTS patched_files)
        list(APPEND inputs "${original}/${relative}")
    endforeach()
    set(fingerprint "${original}\n")
    foreach(input IN LISTS inputs)
        file(SHA256 "${input}" input_hash)
        string(APPEND fingerprint "${input}:${input_hash}\n")
    endforeach()
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${inputs})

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
            file(READ "${copy}/${relative}" text)
            string(REPLACE "\r\n" "\n" text "${text}")
            file(WRITE "${copy}/${relative}" "${text}")
        endforeach()

        foreach(patch_file IN LISTS patches)
            execute_process(
                COMMAND "${HALVO_PATCH_TOOL}" -p1 --forward --batch --no-backup-if-mismatch -i "${patch_file}"
                WORKING_DIRECTORY "${copy}"
                RESULT_VARIABLE patch_result
                OUTPUT_VARIABLE patch_output
                ERROR_VARIABLE patch_output)
            if(NOT patch_result EQUAL 0)
                message(FATAL_ERROR "Could not apply ${patch_file} to JUCE's ${module}:\n${patch_output}")
            endif()
        endforeach()

        # The copy keeps the module's timestamps: the files a patch touches now or touched in the
        # previous copy are made newer than anything built from them, so a changed or removed
        # patch rebuilds what includes them. (Only those: GCC tells a header from its copy by
        # timestamp, and a unit including both would define everything twice.)
        set(touched ${patched_files})
        string(REGEX MATCHALL "${original}/[^:\n]+" previous_inputs "${previous}")
        foreach(input IN LISTS previous_inputs)
            string(REPLACE "${original}/" "" relative "${input}")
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
