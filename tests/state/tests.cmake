# The last screens the cache on disk hands out are pictures that decode: tests make real ones.
target_link_libraries(${target} PRIVATE Qt6::Gui)
