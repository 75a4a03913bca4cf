# app_ui: everything that paints (Qt Widgets). Sources are picked up by folder so that the
# design system, the desktop windows and the screens grow without touching this list.
file(GLOB UI_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/theme/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/widgets/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/desktop/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/screens/*.cpp)
file(GLOB UI_HEADERS CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/theme/*.h
  ${CMAKE_CURRENT_SOURCE_DIR}/widgets/*.h
  ${CMAKE_CURRENT_SOURCE_DIR}/desktop/*.h
  ${CMAKE_CURRENT_SOURCE_DIR}/screens/*.h)

add_library(app_ui STATIC ${UI_SOURCES} ${UI_HEADERS})
target_link_libraries(app_ui PUBLIC app_core Qt6::Gui Qt6::Widgets)
target_precompile_headers(app_ui PRIVATE pch_ui.h)
orvane_warnings(app_ui)
# The font loader alone knows where the source tree keeps the fetched fonts, for runs from
# the build folder; a shipped program finds them beside itself.
set_source_files_properties(theme/app_fonts.cpp PROPERTIES COMPILE_DEFINITIONS
  "ORVANE_SOURCE_FONTS=\"${CMAKE_SOURCE_DIR}/assets/fonts\"" SKIP_PRECOMPILE_HEADERS ON)
set_source_files_properties(widgets/brand_mark.cpp PROPERTIES COMPILE_DEFINITIONS
  "ORVANE_SOURCE_ASSETS=\"${CMAKE_SOURCE_DIR}/assets\"" SKIP_PRECOMPILE_HEADERS ON)
