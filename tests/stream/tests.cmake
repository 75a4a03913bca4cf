# The WebRTC session hands out decoded video as QImage.
target_link_libraries(tests_stream PRIVATE Qt6::Gui)
