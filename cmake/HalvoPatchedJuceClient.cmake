# JUCE's VST3 client (the wrapper that turns the plug-in into a VST3 module), built from a copy of
# the installed juce_audio_plugin_client module with the patches under
# cmake/patches/juce_audio_plugin_client applied (see HalvoPatchedJuceModule.cmake).
#
# Included after find_package(JUCE): points JUCE's VST3 wrapper target at the patched copy.

include("${CMAKE_CURRENT_LIST_DIR}/HalvoPatchedJuceModule.cmake")

set(halvo_client_module "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
halvo_patched_juce_module(juce_audio_plugin_client halvo_client_copy)

# JUCE's VST3 wrapper target lists the module's one VST3 translation unit; it now builds the copy,
# which includes its patched wrapper and the copy's own utility headers.
get_target_property(halvo_vst3_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
list(TRANSFORM halvo_vst3_sources REPLACE "^${halvo_client_module}/" "${halvo_client_copy}/")
set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES ${halvo_vst3_sources})

# The largest state stream the wrapper reads: the plug-in takes blocks of at most 32 MiB
# (plugin/PluginStateSerializer.cpp), and the wrapper's trailer behind the block is a few dozen
# bytes; 64 KiB of room for it. A larger stream is refused before it is copied.
target_compile_definitions(juce_audio_plugin_client_VST3 INTERFACE JUCE_VST3_MAX_STATE_SIZE=33619968)
