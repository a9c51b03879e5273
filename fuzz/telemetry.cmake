# libFuzzer over the telemetry builder: packets from a source that answers arbitrarily.
add_executable(fuzz_telemetry ${CMAKE_CURRENT_LIST_DIR}/telemetry.cpp)
target_link_libraries(fuzz_telemetry PRIVATE vexa_telemetry)
target_link_options(fuzz_telemetry PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_telemetry PROPERTIES AUTOMOC OFF)
vexa_warnings(fuzz_telemetry)
