# libFuzzer over the scan of a cut-off recording's media data (pictures and sound by structure).
add_executable(fuzz_repairscan ${CMAKE_CURRENT_LIST_DIR}/repairscan.cpp)
target_link_libraries(fuzz_repairscan PRIVATE vexa_container)
target_link_options(fuzz_repairscan PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_repairscan PROPERTIES AUTOMOC OFF)
vexa_warnings(fuzz_repairscan)
