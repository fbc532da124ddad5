# JUCE's graphics module, built from a copy of the installed juce_graphics with the patches under
# cmake/patches/juce_graphics applied (see HalvoPatchedJuceModule.cmake): everything that links
# the library (the plug-in, the app, the tests, the benchmarks) and the host executables use it.
#
# Included after find_package(JUCE): points JUCE's module target at the copy's translation unit.

include("${CMAKE_CURRENT_LIST_DIR}/HalvoPatchedJuceModule.cmake")

halvo_patched_juce_module(juce_graphics halvo_graphics_copy)

get_target_property(halvo_graphics_sources juce_graphics INTERFACE_SOURCES)
set(halvo_graphics_unit "${JUCE_MODULES_DIR}/juce_graphics/juce_graphics.cpp")
if(NOT halvo_graphics_unit IN_LIST halvo_graphics_sources)
    message(FATAL_ERROR "JUCE's juce_graphics target does not list ${halvo_graphics_unit}")
endif()
list(TRANSFORM halvo_graphics_sources REPLACE "^${halvo_graphics_unit}$" "${halvo_graphics_copy}/juce_graphics.cpp")
set_property(TARGET juce_graphics PROPERTY INTERFACE_SOURCES ${halvo_graphics_sources})
