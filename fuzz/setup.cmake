# libFuzzer over the setup.xml reader (and the writer's round trip of what it read).
add_executable(fuzz_setup ${CMAKE_CURRENT_LIST_DIR}/setup.cpp)
target_link_libraries(fuzz_setup PRIVATE vexa_devconfig)
target_link_options(fuzz_setup PRIVATE -fsanitize=fuzzer)
vexa_warnings(fuzz_setup)
