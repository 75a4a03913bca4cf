# The runner's tests drive its window in-process and start the program itself under Xvfb,
# closing its window through the X server (xcb).
pkg_check_modules(XCB REQUIRED IMPORTED_TARGET xcb)
target_link_libraries(${target} PRIVATE runner_lib PkgConfig::XCB)
add_dependencies(${target} orvane_cloud)
