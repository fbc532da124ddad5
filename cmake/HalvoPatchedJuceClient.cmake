# JUCE's VST3 client (the wrapper that turns the plug-in into a VST3 module), built from a copy of
# the installed juce_audio_plugin_client module with the patches under
# cmake/patches/juce_audio_plugin_client applied (see HalvoPatchedJuceModule.cmake).
#
# Included after find_package(JUCE): points JUCE's VST3 wrapper target at the patched copy.

include("${CMAKE_CURRENT_LIST_DIR}/HalvoPatchedJuceModule.cmake")

set(halvo_client_module "${JUCE_MODULES_DIR}/juce_audio_plugin_client")
halvo_patched_juce_module(juce_audio_plugin_client halvo_client_copy)

# JUCE's VST3 wrapper target lists the module's translation units (those of the other formats
# compile to nothing); it now builds them from the copy, whose VST3 unit includes the patched
# wrapper and the copy's own utility headers. Should JUCE list them otherwise, configure stops
# instead of building the unpatched wrapper.
get_target_property(halvo_vst3_sources juce_audio_plugin_client_VST3 INTERFACE_SOURCES)
set(halvo_vst3_unit "${halvo_client_module}/juce_audio_plugin_client_VST3.cpp")
if(NOT halvo_vst3_unit IN_LIST halvo_vst3_sources)
    message(FATAL_ERROR "JUCE's juce_audio_plugin_client_VST3 target does not list ${halvo_vst3_unit}")
endif()
list(TRANSFORM halvo_vst3_sources REPLACE "^${halvo_client_module}/" "${halvo_client_copy}/")
if(NOT "${halvo_client_copy}/juce_audio_plugin_client_VST3.cpp" IN_LIST halvo_vst3_sources)
    message(FATAL_ERROR "JUCE's juce_audio_plugin_client_VST3 target still lists ${halvo_vst3_unit} "
        "instead of the patched copy's")
endif()
set_property(TARGET juce_audio_plugin_client_VST3 PROPERTY INTERFACE_SOURCES ${halvo_vst3_sources})

# The largest state stream the wrapper reads: the plug-in takes blocks of at most 32 MiB
# (plugin/PluginStateSerializer.cpp), and the wrapper's trailer behind the block is a few dozen
# bytes; 64 KiB of room for it. A larger stream is refused before it is copied.
target_compile_definitions(juce_audio_plugin_client_VST3 INTERFACE JUCE_VST3_MAX_STATE_SIZE=33619968)

# The wrapper sets automated parameters at the processor's control grid points only: the grid is
# read from the processor's own constant, so the two cannot differ.
file(STRINGS "${CMAKE_CURRENT_LIST_DIR}/../plugin/PluginAudioProcessor.h" halvo_grid_line
    REGEX "static constexpr int controlGridSamples = [0-9]+")
if(NOT halvo_grid_line MATCHES "controlGridSamples = ([0-9]+)")
    message(FATAL_ERROR "plugin/PluginAudioProcessor.h declares no controlGridSamples for the VST3 wrapper")
endif()
target_compile_definitions(juce_audio_plugin_client_VST3 INTERFACE JUCE_VST3_PARAMETER_GRID_SAMPLES=${CMAKE_MATCH_1})
set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    "${CMAKE_CURRENT_LIST_DIR}/../plugin/PluginAudioProcessor.h")

# Inside a block the wrapper hands the values it samples to the processor, which takes them into
# what the audio thread reads without a set of each parameter at every grid point.
target_compile_definitions(juce_audio_plugin_client_VST3 INTERFACE
    JUCE_VST3_SAMPLED_PARAMETER_SINK_HEADER="plugin/SampledParameterSink.h"
    JUCE_VST3_SAMPLED_PARAMETER_SINK=plugin_core::SampledParameterSink)

# Where and when the host hears the plug-in's restarts is decided by a unit of the plug-in's own,
# which the wrapper asks.
target_compile_definitions(juce_audio_plugin_client_VST3 INTERFACE
    JUCE_VST3_HOST_CALL_THREADS_HEADER="plugin/HostCallThreads.h")

# The latency the host reads comes from the plug-in's atomic copy of it, which a restore on any
# thread may change while the host reads.
target_compile_definitions(juce_audio_plugin_client_VST3 INTERFACE
    JUCE_VST3_REPORTED_LATENCY_HEADER="plugin/ReportedLatency.h"
    JUCE_VST3_REPORTED_LATENCY=plugin_core::ReportedLatency)
