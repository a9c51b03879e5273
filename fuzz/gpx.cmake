# libFuzzer over the GPX sidecar reader.
add_executable(fuzz_gpx ${CMAKE_CURRENT_LIST_DIR}/gpx.cpp ${CMAKE_CURRENT_LIST_DIR}/TrackChecks.h)
target_link_libraries(fuzz_gpx PRIVATE vexa_telemetry)
target_link_options(fuzz_gpx PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_gpx PROPERTIES AUTOMOC OFF)
vexa_warnings(fuzz_gpx)
