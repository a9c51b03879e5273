# libFuzzer over the metadata track reader: sample tables and KLV.
add_executable(fuzz_gpmd ${CMAKE_CURRENT_LIST_DIR}/gpmd.cpp ${CMAKE_CURRENT_LIST_DIR}/TrackChecks.h)
target_link_libraries(fuzz_gpmd PRIVATE vexa_telemetry)
target_link_options(fuzz_gpmd PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_gpmd PROPERTIES AUTOMOC OFF)
vexa_warnings(fuzz_gpmd)
