# libFuzzer over the NMEA sidecar reader.
add_executable(fuzz_nmea ${CMAKE_CURRENT_LIST_DIR}/nmea.cpp ${CMAKE_CURRENT_LIST_DIR}/TrackChecks.h)
target_link_libraries(fuzz_nmea PRIVATE vexa_telemetry)
target_link_options(fuzz_nmea PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_nmea PROPERTIES AUTOMOC OFF)
vexa_warnings(fuzz_nmea)
