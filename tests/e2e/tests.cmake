# The real program end to end under Xvfb, against a stand-in on the built-in service port
# (8787), driven through the X server with XTest; windows and pixels read over xcb.
pkg_check_modules(XCB_E2E REQUIRED IMPORTED_TARGET xcb xcb-xtest)
target_sources(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/runner/x_window_watch.cpp
                                 ${CMAKE_SOURCE_DIR}/tests/runner/x_server.cpp)
target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests/runner ${CMAKE_SOURCE_DIR}/tools/latency)
target_link_libraries(${target} PRIVATE PkgConfig::XCB_E2E Qt6::Gui)
add_dependencies(${target} orvane_cloud warm_media_registry)
target_compile_definitions(${target} PRIVATE
  WARM_MEDIA_REGISTRY="$<TARGET_FILE:warm_media_registry>"
  DEMO_SEED="${CMAKE_SOURCE_DIR}/tools/standin/demo_seed.json"
  RUN_SCRIPT="${CMAKE_SOURCE_DIR}/scripts/run"
  $<$<BOOL:${ORVANE_SANITIZE}>:ORVANE_SANITIZED>)
list(APPEND test_environment "GST_REGISTRY=${CMAKE_BINARY_DIR}/tests/gst-registry.bin")
# Two whole GUI programs and the stand-in's test phone.
set(test_processors 3)
set(test_resource_lock port_8787)
# The port lets these long suites run only one at a time: started first, their chain overlaps
# the rest of the run instead of trailing it.
set(test_cost 1000)
