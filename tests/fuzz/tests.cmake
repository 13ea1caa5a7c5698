# The reader's fuzz target: built with clang when ORVANE_FUZZ is on, and run
# for a bounded time from the checked-in seeds (new finds go to the build folder).
if(ORVANE_FUZZ AND CMAKE_CXX_COMPILER_ID MATCHES "Clang" AND NOT CMAKE_CROSSCOMPILING)
  file(GLOB READ_FUZZER_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tool/pdfread/*.cpp)
  add_executable(read_fuzzer ${CMAKE_CURRENT_LIST_DIR}/read_fuzzer.cpp ${READ_FUZZER_SOURCES})
  target_include_directories(read_fuzzer PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(read_fuzzer PRIVATE -fsanitize=fuzzer)
  target_link_options(read_fuzzer PRIVATE -fsanitize=fuzzer)
  find_package(ZLIB REQUIRED)
  target_link_libraries(read_fuzzer PRIVATE orvane_platform ZLIB::ZLIB)

  set(READ_FUZZ_TIME 60 CACHE STRING "Seconds the read fuzzer runs in the test suite")
  set(READ_FUZZ_WORK ${CMAKE_BINARY_DIR}/fuzz/read)
  add_test(NAME read_fuzz
           COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
                   $<TARGET_FILE:read_fuzzer> -max_total_time=${READ_FUZZ_TIME} -rss_limit_mb=2048 -timeout=10
                   -max_len=65536 -print_final_stats=1 -artifact_prefix=${READ_FUZZ_WORK}/
                   ${READ_FUZZ_WORK}/corpus ${CMAKE_CURRENT_LIST_DIR}/seeds)
  set_tests_properties(read_fuzz PROPERTIES TIMEOUT 600)
  file(MAKE_DIRECTORY ${READ_FUZZ_WORK}/corpus)
endif()
