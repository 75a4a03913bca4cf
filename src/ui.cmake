# app_ui: everything that paints (Qt Widgets). Sources are picked up by folder, so the design
# system, the windows and each area's screens grow without touching this list.
set(UI_DIRS
  theme widgets   # the design system
  platform/dialogs   # the system's file dialogs
  desktop         # window frame, title bar, window channel, phone windows
  app             # start-up, root view, splash, updates
  shell signin account viewer phones files billing support)
set(UI_SOURCES)
foreach(dir ${UI_DIRS})
  file(GLOB found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h)
  list(APPEND UI_SOURCES ${found})
endforeach()

add_library(app_ui STATIC ${UI_SOURCES})
target_link_libraries(app_ui PUBLIC app_core Qt6::Gui Qt6::Widgets)
target_precompile_headers(app_ui PRIVATE pch_ui.h)
orvane_warnings(app_ui)
# Compiled on its own: in a batch it would move every later file to another batch, and a
# build after it would compile them all again.
set_source_files_properties(app/program_icon.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
# The program's icon at every PNG size the build draws, for the window and the tray.
set(program_icon_pngs ${PROGRAM_ICON_FILES})
list(FILTER program_icon_pngs INCLUDE REGEX "\\.png$")
qt_add_resources(app_ui program_icon PREFIX /program_icon BASE ${PROGRAM_ICON_DIR} FILES ${program_icon_pngs})
add_dependencies(app_ui program_icon_files)
# The font loader alone knows where the source tree keeps the fetched fonts, for runs from
# the build folder; a shipped program finds them beside itself.
set_source_files_properties(theme/app_fonts.cpp PROPERTIES COMPILE_DEFINITIONS
  "ORVANE_SOURCE_FONTS=\"${CMAKE_SOURCE_DIR}/assets/fonts\"" SKIP_PRECOMPILE_HEADERS ON)
set_source_files_properties(widgets/brand_mark.cpp PROPERTIES COMPILE_DEFINITIONS
  "ORVANE_SOURCE_ASSETS=\"${CMAKE_SOURCE_DIR}/assets\"" SKIP_PRECOMPILE_HEADERS ON)
