# libFuzzer over the card reader: probe, open, list and read of arbitrary images.
add_executable(fuzz_card ${CMAKE_CURRENT_LIST_DIR}/card.cpp)
target_link_libraries(fuzz_card PRIVATE zuvexa)
target_link_options(fuzz_card PRIVATE -fsanitize=fuzzer)
vexa_warnings(fuzz_card)
