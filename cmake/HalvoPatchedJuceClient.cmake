# JUCE's VST3 client (the wrapper that turns the plug-in into a VST3 module), built from a copy of
# the installed juce_audio_plugin_client module with the patches under cmake/patches applied. The
# copy lives in the build folder and is made again whenever the module or a patch changes.
#
# Included after find_package(JUCE): points JUCE's VST3 wrapper target at the patched copy.

set(halvo_client_module "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
set(halvo_client_copy_root "${CMAKE_BINARY_DIR}/patched-juce")
set(halvo_client_copy "${halvo_client_copy_root}/juce_audio_plugin_client")
file(GLOB halvo_client_patches "${CMAKE_CURRENT_LIST_DIR}/patches/juce-*.patch")
list(SORT halvo_client_patches)

find_program(HALVO_PATCH_TOOL patch REQUIRED)

# What the copy is made from: the module's wrapper and every patch.
set(halvo_client_inputs "${halvo_client_module}/VST3/juce_VST3_Wrapper.cpp" ${halvo_client_patches})
set(halvo_client_fingerprint "")
foreach(input IN LISTS halvo_client_inputs)
    file(SHA256 "${input}" input_hash)
    string(APPEND halvo_client_fingerprint "${input}:${input_hash}\n")
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${halvo_client_inputs})

set(halvo_client_stamp "${halvo_client_copy_root}/stamp.txt")
set(halvo_client_previous "")
if(EXISTS "${halvo_client_stamp}")
    file(READ "${halvo_client_stamp}" halvo_client_previous)
endif()

if(NOT halvo_client_previous STREQUAL halvo_client_fingerprint)
    file(REMOVE_RECURSE "${halvo_client_copy_root}")
    file(COPY "${halvo_client_module}" DESTINATION "${halvo_client_copy_root}")

    # Debian ships the wrapper with CRLF line ends; the patches are kept with plain ones.
    set(wrapper "${halvo_client_copy}/VST3/juce_VST3_Wrapper.cpp")
    file(READ "${wrapper}" wrapper_text)
    string(REPLACE "\r\n" "\n" wrapper_text "${wrapper_text}")
    file(WRITE "${wrapper}" "${wrapper_text}")

    foreach(patch_file IN LISTS halvo_client_patches)
        execute_process(
            COMMAND "${HALVO_PATCH_TOOL}" -p1 --forward --batch --no-backup-if-mismatch -i "${patch_file}"
            WORKING_DIRECTORY "${halvo_client_copy}"
            RESULT_VARIABLE patch_result
            OUTPUT_VARIABLE patch_output
            ERROR_VARIABLE patch_output)
        if(NOT patch_result EQUAL 0)
            message(FATAL_ERROR "Could not apply ${patch_file} to JUCE's VST3 client:\n${patch_output}")
        endif()
    endforeach()

    file(WRITE "${halvo_client_stamp}" "${halvo_client_fingerprint}")
endif()

# JUCE's VST3 wrapper target lists the module's one VST3 translation unit; it now builds the copy,
# which includes its patched wrapper and the copy's own utility headers.
get_target_property(halvo_vst3_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
list(TRANSFORM halvo_vst3_sources REPLACE "^${halvo_client_module}/" "${halvo_client_copy}/")
set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES ${halvo_vst3_sources})

# The largest state stream the wrapper reads: the plug-in takes blocks of at most 32 MiB
# (plugin/PluginStateSerializer.cpp), and the wrapper's trailer behind the block is a few dozen
# bytes; 64 KiB of room for it. A larger stream is refused before it is copied.
target_compile_definitions(juce_audio_plugin_client_VST3 INTERFACE JUCE_VST3_MAX_STATE_SIZE=33619968)
