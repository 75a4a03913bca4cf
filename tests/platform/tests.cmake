# The appearance tests run a desktop portal of their own on a private session bus and start a
# program that follows it.
find_package(Qt6 REQUIRED COMPONENTS DBus)
target_link_libraries(${target} PRIVATE Qt6::DBus)
target_compile_definitions(${target} PRIVATE PORTAL_TEXT_SCALE="$<TARGET_FILE:portal_text_scale>")
