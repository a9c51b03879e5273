# libFuzzer over the trip writer: the walk through 'movi' and the copy of what it finds.
add_executable(fuzz_trip ${CMAKE_CURRENT_LIST_DIR}/trip.cpp ${CMAKE_SOURCE_DIR}/src/export/TripWriter.cpp)
target_include_directories(fuzz_trip PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_libraries(fuzz_trip PRIVATE vexa_recordingwriter Qt6::Core)
target_link_options(fuzz_trip PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_trip PROPERTIES AUTOMOC OFF)
vexa_warnings(fuzz_trip)
