# The gallery's parts, and the gallery itself rendering every screen (a run of the program,
# not a GoogleTest suite).
target_link_libraries(${target} PRIVATE gallery_core)
add_dependencies(${target} gallery)
# Every screen at the main window's size in both palettes, into the build folder to be looked
# at; the run fails when a screen cannot be built, never becomes ready or settles, is one
# colour, shows another state in each palette, or shows a text cut.
add_test(NAME gallery.render COMMAND gallery --out ${CMAKE_BINARY_DIR}/gallery --size 1360x900 --palette both)
set_tests_properties(gallery.render PROPERTIES ENVIRONMENT "QT_NO_GLIB=1;GST_DEBUG=0" TIMEOUT 600)
