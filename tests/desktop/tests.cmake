# The phone-window host's tests start a scripted child in place of the program.
target_compile_definitions(${target} PRIVATE VIEWER_FAKE_CHILD="$<TARGET_FILE:viewer_fake_child>")
