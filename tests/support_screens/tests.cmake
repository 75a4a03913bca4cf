# The appearance page's tests open phone windows: the phone-window host starts a scripted child.
target_compile_definitions(${target} PRIVATE VIEWER_FAKE_CHILD="$<TARGET_FILE:viewer_fake_child>")
add_dependencies(${target} viewer_fake_child)
