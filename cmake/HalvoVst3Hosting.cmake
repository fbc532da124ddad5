# Executables that load the built VST3 bundle as a host does (the host test, the in-host CPU
# check). They compile JUCE's processors module with hosting on, since the plug-in itself must not
# contain a plug-in host; the modules below it do not depend on hosting, and they come from the
# library's build (with the library's JUCE settings) instead of being compiled again. The
# processors module comes from a copy with our fixes to JUCE's VST3 hosting (patches under
# cmake/patches/juce_audio_processors). They keep away from the user's data like every test
# executable (tests/support/IsolatedUserData.cpp).

include("${CMAKE_CURRENT_LIST_DIR}/HalvoPatchedJuceModule.cmake")
halvo_patched_juce_module(juce_audio_processors HALVO_HOSTING_PROCESSORS_COPY)

function(halvo_make_vst3_host target)
    add_dependencies(${target} halvo_core_VST3)
    file(GLOB juce_module_sources "${JUCE_MODULES_DIR}/*/*.cpp" "${CMAKE_BINARY_DIR}/patched-juce/*/*.cpp")
    list(FILTER juce_module_sources EXCLUDE REGEX "^${HALVO_HOSTING_PROCESSORS_COPY}/")
    set_source_files_properties(${juce_module_sources} PROPERTIES HEADER_FILE_ONLY ON)
    file(GLOB patched_processors_sources "${HALVO_HOSTING_PROCESSORS_COPY}/*.cpp")
    target_sources(${target} PRIVATE
        ${patched_processors_sources}
        "${CMAKE_SOURCE_DIR}/tests/support/IsolatedUserData.cpp")
    target_include_directories(${target} PRIVATE "${CMAKE_SOURCE_DIR}")
    target_link_libraries(${target} PRIVATE
        juce::juce_audio_processors
        juce::juce_recommended_config_flags
        juce::pkgconfig_JUCE_IMG_LINUX_DEPS
        juce::pkgconfig_JUCE_CURL_LINUX_DEPS
        $<LINK_ONLY:halvo_core>)
    target_compile_definitions(${target} PRIVATE
        JUCE_PLUGINHOST_VST3=1
        JUCE_STANDALONE_APPLICATION=1
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=1
        JUCE_LOAD_CURL_SYMBOLS_LAZILY=0
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        JUCE_GLOBAL_MODULE_SETTINGS_INCLUDED=1
        HALVO_VST3_BUNDLE="$<GENEX_EVAL:$<TARGET_PROPERTY:halvo_core_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>")
    target_compile_options(${target} PRIVATE -Wno-dangling-pointer)
endfunction()
