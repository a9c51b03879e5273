# libFuzzer over the NMEA text track reader: sample tables and sentences.
add_executable(fuzz_nmeatrack ${CMAKE_CURRENT_LIST_DIR}/nmeatrack.cpp ${CMAKE_CURRENT_LIST_DIR}/TrackChecks.h)
target_link_libraries(fuzz_nmeatrack PRIVATE vexa_telemetry)
target_link_options(fuzz_nmeatrack PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_nmeatrack PROPERTIES AUTOMOC OFF)
vexa_warnings(fuzz_nmeatrack)
