# JUCE's core module, built from a copy of the installed juce_core with the patches under
# cmake/patches/juce_core applied (see HalvoPatchedJuceModule.cmake): everything that links the
# library (the plug-in, the app, the tests) and the host executables use it.
#
# Included after find_package(JUCE): points JUCE's module target at the copy's translation unit.

include("${CMAKE_CURRENT_LIST_DIR}/HalvoPatchedJuceModule.cmake")

halvo_build_juce_module_from_copy(juce_core)
