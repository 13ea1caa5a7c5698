# The fuzz target of modern files: the whole rotation of one file, built with
# clang when ORVANE_FUZZ is on and run for a bounded time from its seeds.
if(ORVANE_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND NOT CMAKE_CROSSCOMPILING)
  file(GLOB MODERN_FUZZER_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/tool/driver/*.cpp
    ${CMAKE_SOURCE_DIR}/tool/pdfread/*.cpp
    ${CMAKE_SOURCE_DIR}/tool/rotate/*.cpp)
  list(REMOVE_ITEM MODERN_FUZZER_SOURCES ${CMAKE_SOURCE_DIR}/tool/driver/main.cpp)
  add_executable(modern_fuzzer ${CMAKE_SOURCE_DIR}/tests/fuzz/modern_fuzzer.cpp ${MODERN_FUZZER_SOURCES})
  target_include_directories(modern_fuzzer PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(modern_fuzzer PRIVATE -fsanitize=fuzzer)
  target_link_options(modern_fuzzer PRIVATE -fsanitize=fuzzer)
  find_package(ZLIB REQUIRED)
  target_link_libraries(modern_fuzzer PRIVATE orvane_platform ZLIB::ZLIB)

  set(MODERN_FUZZ_TIME 60 CACHE STRING "Seconds the modern fuzzer runs in the test suite")
  set(MODERN_FUZZ_WORK ${CMAKE_BINARY_DIR}/fuzz/modern)
  add_test(NAME modern_fuzz
           COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
                   $<TARGET_FILE:modern_fuzzer> -max_total_time=${MODERN_FUZZ_TIME} -rss_limit_mb=2048 -timeout=10
                   -max_len=65536 -print_final_stats=1 -artifact_prefix=${MODERN_FUZZ_WORK}/
                   ${MODERN_FUZZ_WORK}/corpus ${CMAKE_CURRENT_LIST_DIR}/fuzz_seeds)
  set_tests_properties(modern_fuzz PROPERTIES TIMEOUT 600)
  file(MAKE_DIRECTORY ${MODERN_FUZZ_WORK}/corpus)
endif()
