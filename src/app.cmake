# app: the shared library holding the application, loaded by the program from the "data"
# folder beside it (build/runner/data, next to build/runner/orvane_cloud).
file(GLOB DESKTOP_SOURCES CONFIGURE_DEPENDS
  ${CMAKE_CURRENT_SOURCE_DIR}/desktop/*.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/desktop/*.h)
if(NOT TARGET app_ui)
  # Until the design system's library exists, the desktop sources make up app_ui alone.
  add_library(app_ui STATIC ${DESKTOP_SOURCES})
  target_link_libraries(app_ui PUBLIC app_core Qt6::Widgets)
  orvane_warnings(app_ui)
else()
  get_target_property(UI_SOURCES app_ui SOURCES)
  if(NOT UI_SOURCES MATCHES "/desktop/")
    target_sources(app_ui PRIVATE ${DESKTOP_SOURCES})
  endif()
endif()

add_library(app SHARED main.cpp app_entry.h)
target_link_libraries(app PRIVATE app_ui app_core Qt6::Widgets)
set_target_properties(app PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/runner/data
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/runner/data)
orvane_warnings(app)
