# libFuzzer over the SEI reader: sample tables, NAL lengths, SEI messages and protobuf.
add_executable(fuzz_sei ${CMAKE_CURRENT_LIST_DIR}/sei.cpp ${CMAKE_CURRENT_LIST_DIR}/TrackChecks.h)
target_link_libraries(fuzz_sei PRIVATE vexa_telemetry)
target_link_options(fuzz_sei PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_sei PROPERTIES AUTOMOC OFF)
vexa_warnings(fuzz_sei)
