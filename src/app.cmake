# app: the shared library holding the application, loaded by the program from the "data"
# folder beside it (build/runner/data, next to build/runner/orvane_cloud).
add_library(app SHARED main.cpp app_entry.h)
target_link_libraries(app PRIVATE app_ui app_core Qt6::Widgets)
set_target_properties(app PROPERTIES
  LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/runner/data
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/runner/data)
orvane_warnings(app)
