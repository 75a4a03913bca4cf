# The READMEs are read where they are written: in the source tree.
target_compile_definitions(${target} PRIVATE ORVANE_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
