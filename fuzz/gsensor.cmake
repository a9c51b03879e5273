# libFuzzer over the .3gf G record reader.
add_executable(fuzz_gsensor ${CMAKE_CURRENT_LIST_DIR}/gsensor.cpp ${CMAKE_CURRENT_LIST_DIR}/TrackChecks.h)
target_link_libraries(fuzz_gsensor PRIVATE vexa_telemetry)
target_link_options(fuzz_gsensor PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_gsensor PROPERTIES AUTOMOC OFF)
vexa_warnings(fuzz_gsensor)
