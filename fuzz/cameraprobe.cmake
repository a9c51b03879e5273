# libFuzzer over the camera file probe (MP4/MOV boxes, MPEG-TS tables).
add_executable(fuzz_cameraprobe ${CMAKE_CURRENT_LIST_DIR}/cameraprobe.cpp)
target_link_libraries(fuzz_cameraprobe PRIVATE vexa_container)
target_link_options(fuzz_cameraprobe PRIVATE -fsanitize=fuzzer)
set_target_properties(fuzz_cameraprobe PROPERTIES AUTOMOC OFF)
vexa_warnings(fuzz_cameraprobe)
