# libFuzzer over the freeGPS reader: moov/`gps ` and the blocks it points at.
add_executable(fuzz_freegps ${CMAKE_CURRENT_LIST_DIR}/freegps.cpp ${CMAKE_CURRENT_LIST_DIR}/TrackChecks.h)
target_link_libraries(fuzz_freegps PRIVATE vexa_telemetry)
target_link_options(fuzz_freegps PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_freegps PROPERTIES AUTOMOC OFF)
vexa_warnings(fuzz_freegps)
