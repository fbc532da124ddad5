# Regenerates the factory library with tools/factory_library into a folder of its own and compares
# it with the shipped one (assets/factory) file by file, byte for byte but for the time of
# writing a plug-in preset keeps in its metadata ("createdAt"): a change to the generator (or to
# the preset writers it uses) that was not followed by scripts/make-factory-library.sh fails here
# instead of shipping stale presets.
#   cmake -DGENERATOR=<halvo_factory_library> -DSHIPPED=<assets/factory> -DWORK_DIR=... -P <this>
# WORK_DIR is made afresh and removed at the end.

cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
execute_process(
    COMMAND "${GENERATOR}" "${WORK_DIR}/library"
    RESULT_VARIABLE result
    OUTPUT_VARIABLE output
    ERROR_VARIABLE output)
if(NOT result EQUAL 0)
    file(REMOVE_RECURSE "${WORK_DIR}")
    message(FATAL_ERROR "${GENERATOR} failed (${result}):\n${output}")
endif()

file(GLOB_RECURSE shipped RELATIVE "${SHIPPED}" "${SHIPPED}/*")
file(GLOB_RECURSE made RELATIVE "${WORK_DIR}/library" "${WORK_DIR}/library/*")
list(SORT shipped)
list(SORT made)

# A file's bytes in hex, the value of a "createdAt" property (a string var: its size, type 5, the
# text, a closing zero) left out.
function(bytes_without_creation_time file out_var)
    file(READ "${file}" hex HEX)
    string(REGEX REPLACE "(63726561746564417400)01[0-9a-f][0-9a-f]05(0[1-9a-f]|[1-9a-f][0-9a-f])*00" "\\1" hex "${hex}")
    set(${out_var} "${hex}" PARENT_SCOPE)
endfunction()

set(differences "")
foreach(relative IN LISTS shipped)
    if(NOT relative IN_LIST made)
        string(APPEND differences "    shipped but no longer made: ${relative}\n")
    else()
        bytes_without_creation_time("${SHIPPED}/${relative}" shipped_bytes)
        bytes_without_creation_time("${WORK_DIR}/library/${relative}" made_bytes)
        if(NOT shipped_bytes STREQUAL made_bytes)
            string(APPEND differences "    made differently: ${relative}\n")
        endif()
    endif()
endforeach()
foreach(relative IN LISTS made)
    if(NOT relative IN_LIST shipped)
        string(APPEND differences "    made but not shipped: ${relative}\n")
    endif()
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
if(differences)
    message(FATAL_ERROR "The shipped factory library ${SHIPPED} is not what the generator makes now:\n"
        "${differences}Run scripts/make-factory-library.sh and commit what it writes.")
endif()
