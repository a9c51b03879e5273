# libFuzzer over the recording reader: header, telemetry trailer and the walk through 'movi'.
add_executable(fuzz_recording ${CMAKE_CURRENT_LIST_DIR}/recording.cpp)
target_link_libraries(fuzz_recording PRIVATE vexa_recording)
target_link_options(fuzz_recording PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_recording PROPERTIES AUTOMOC OFF)
vexa_warnings(fuzz_recording)
