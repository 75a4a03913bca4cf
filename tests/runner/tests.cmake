# The runner's tests drive its window in-process and start the program itself under Xvfb,
# watching and closing its window through the X server (xcb).
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
target_link_libraries(${target} PRIVATE runner_lib PkgConfig::XCB PkgConfig::GST)
add_dependencies(${target} orvane_cloud)
target_compile_definitions(${target} PRIVATE
  WARM_MEDIA_REGISTRY="$<TARGET_FILE:warm_media_registry>"
  APP_CLOSING_ITSELF="$<TARGET_FILE:app_closing_itself>"
  APP_WITHOUT_ENTRY="$<TARGET_FILE:app_without_entry>")
# One GStreamer registry for the in-process windows and every program started, kept in the build
# tree: building it anew for each temporary home would take seconds each time.
list(APPEND test_environment "GST_REGISTRY=${CMAKE_BINARY_DIR}/tests/gst-registry.bin")
# The program starts a whole GUI process per test; it gets room on a loaded machine.
set(test_processors 2)
# The program's built-in service address is the stand-in's fixed port, where the end-to-end
# test runs one: the two never run at once.
set(test_resource_lock port_8787)
