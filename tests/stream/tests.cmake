# The WebRTC session hands out decoded video as QImage.
target_link_libraries(tests_stream PRIVATE Qt6::Gui)
# The test phone's stamp is read with the latency tool's decoder.
target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tools/latency)
