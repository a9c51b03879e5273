# libFuzzer over the free box reader: sttm, `gps ` NMEA lines and `3gf ` records.
add_executable(fuzz_freebox ${CMAKE_CURRENT_LIST_DIR}/freebox.cpp ${CMAKE_CURRENT_LIST_DIR}/TrackChecks.h)
target_link_libraries(fuzz_freebox PRIVATE vexa_telemetry)
target_link_options(fuzz_freebox PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_freebox PROPERTIES AUTOMOC OFF)
vexa_warnings(fuzz_freebox)
