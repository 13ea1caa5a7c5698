# The fuzz target of the rotation stages on classic files: built with clang
# when ORVANE_FUZZ is on and run for a bounded time from its seeds.
if(ORVANE_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND NOT CMAKE_CROSSCOMPILING)
  file(GLOB ROTATE_FUZZER_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/tool/driver/*.cpp
    ${CMAKE_SOURCE_DIR}/tool/pdfread/*.cpp
    ${CMAKE_SOURCE_DIR}/tool/rotate/*.cpp)
  list(REMOVE_ITEM ROTATE_FUZZER_SOURCES ${CMAKE_SOURCE_DIR}/tool/driver/main.cpp)
  add_executable(rotate_fuzzer ${CMAKE_CURRENT_LIST_DIR}/rotate_fuzzer.cpp ${ROTATE_FUZZER_SOURCES})
  target_include_directories(rotate_fuzzer PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(rotate_fuzzer PRIVATE -fsanitize=fuzzer)
  target_link_options(rotate_fuzzer PRIVATE -fsanitize=fuzzer)
  find_package(ZLIB REQUIRED)
  target_link_libraries(rotate_fuzzer PRIVATE orvane_platform ZLIB::ZLIB)

  set(ROTATE_FUZZ_TIME 60 CACHE STRING "Seconds the rotate fuzzer runs in the test suite")
  set(ROTATE_FUZZ_WORK ${CMAKE_BINARY_DIR}/fuzz/rotate)
  add_test(NAME rotate_fuzz
           COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
                   $<TARGET_FILE:rotate_fuzzer> -max_total_time=${ROTATE_FUZZ_TIME} -rss_limit_mb=2048 -timeout=10
                   -max_len=16384 -print_final_stats=1 -artifact_prefix=${ROTATE_FUZZ_WORK}/
                   ${ROTATE_FUZZ_WORK}/corpus ${CMAKE_CURRENT_LIST_DIR}/fuzz_seeds)
  set_tests_properties(rotate_fuzz PROPERTIES TIMEOUT 600)
  file(MAKE_DIRECTORY ${ROTATE_FUZZ_WORK}/corpus)
endif()
