# The app log's tests start a process whose slot throws.
target_compile_definitions(${target} PRIVATE THROWING_SLOT="$<TARGET_FILE:throwing_slot>")
