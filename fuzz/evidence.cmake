# libFuzzer over the blur file and the evidence manifest readers (and their writers' round trip).
add_executable(fuzz_evidence ${CMAKE_CURRENT_LIST_DIR}/evidence.cpp)
target_link_libraries(fuzz_evidence PRIVATE vexa_export)
target_link_options(fuzz_evidence PRIVATE -fsanitize=fuzzer)
vexa_warnings(fuzz_evidence)
