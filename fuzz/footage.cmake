# libFuzzer over the footage recognisers and pairing (names from a folder) and event.json.
add_executable(fuzz_footage ${CMAKE_CURRENT_LIST_DIR}/footage.cpp)
target_link_libraries(fuzz_footage PRIVATE vexa_catalogue)
target_link_options(fuzz_footage PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_footage PROPERTIES AUTOMOC OFF)
vexa_warnings(fuzz_footage)
