# Embedded assets: the ten font faces (placed in assets/fonts/ by scripts/setup.sh, never committed)
# and the project's own SVG drawings under assets/. Everything becomes one binary-data library,
# linked into halvo_core, so no face or drawing is ever read from the system at run time.

set(HALVO_FONT_FILES
    Inter-Regular.otf Inter-Medium.otf Inter-SemiBold.otf Inter-Bold.otf
    SpaceMono-Regular.ttf SpaceMono-Bold.ttf
    Nunito-Regular.ttf Nunito-Medium.ttf Nunito-SemiBold.ttf Nunito-Bold.ttf)

set(HALVO_ASSET_FILES)
foreach(font IN LISTS HALVO_FONT_FILES)
    set(path "${CMAKE_SOURCE_DIR}/assets/fonts/${font}")
    if(NOT EXISTS "${path}")
        message(FATAL_ERROR "The font face ${path} is missing: run scripts/setup.sh to fetch the embedded fonts.")
    endif()
    list(APPEND HALVO_ASSET_FILES "${path}")
endforeach()

file(GLOB_RECURSE HALVO_SVG_FILES CONFIGURE_DEPENDS "${CMAKE_SOURCE_DIR}/assets/*.svg")
list(SORT HALVO_SVG_FILES)
list(APPEND HALVO_ASSET_FILES ${HALVO_SVG_FILES})

juce_add_binary_data(halvo_assets
    HEADER_NAME HalvoAssets.h
    NAMESPACE HalvoAssets
    SOURCES ${HALVO_ASSET_FILES})
set_target_properties(halvo_assets PROPERTIES POSITION_INDEPENDENT_CODE ON)
