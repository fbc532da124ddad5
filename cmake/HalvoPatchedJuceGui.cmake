# JUCE's GUI module, built from a copy of the installed juce_gui_basics with the patches under
# cmake/patches/juce_gui_basics applied (see HalvoPatchedJuceModule.cmake): everything that links
# the library (the plug-in, the app, the tests) and the host executables use it.
#
# Included after find_package(JUCE): points JUCE's module target at the copy's translation unit.

include("${CMAKE_CURRENT_LIST_DIR}/HalvoPatchedJuceModule.cmake")

halvo_patched_juce_module(juce_gui_basics halvo_gui_basics_copy)

get_target_property(halvo_gui_basics_sources juce_gui_basics INTERFACE_SOURCES)
set(halvo_gui_basics_unit "${JUCE_MODULES_DIR}/juce_gui_basics/juce_gui_basics.cpp")
if(NOT halvo_gui_basics_unit IN_LIST halvo_gui_basics_sources)
    message(FATAL_ERROR "JUCE's juce_gui_basics target does not list ${halvo_gui_basics_unit}")
endif()
list(TRANSFORM halvo_gui_basics_sources REPLACE "^${halvo_gui_basics_unit}$" "${halvo_gui_basics_copy}/juce_gui_basics.cpp")
set_property(TARGET juce_gui_basics PROPERTY INTERFACE_SOURCES ${halvo_gui_basics_sources})
