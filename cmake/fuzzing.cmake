# A libFuzzer target over the tool's own sources and its bounded run in the
# test suite: orvane_add_fuzzer(name entry.cpp seed-folder max-len folder...)
# builds entry.cpp with every .cpp of the named tool folders, and runs it for
# <NAME>_FUZZ_TIME seconds from the seeds (new finds go to the build folder).
function(orvane_add_fuzzer name entry seeds max_len)
  set(sources)
  foreach(folder ${ARGN})
    file(GLOB found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tool/${folder}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  list(REMOVE_ITEM sources ${CMAKE_SOURCE_DIR}/tool/driver/main.cpp)
  add_executable(${name}_fuzzer ${entry} ${sources})
  target_include_directories(${name}_fuzzer PRIVATE ${CMAKE_SOURCE_DIR})
  target_compile_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
  target_link_options(${name}_fuzzer PRIVATE -fsanitize=fuzzer)
  find_package(ZLIB REQUIRED)
  target_link_libraries(${name}_fuzzer PRIVATE orvane_platform ZLIB::ZLIB)

  string(TOUPPER ${name} upper)
  set(${upper}_FUZZ_TIME 60 CACHE STRING "Seconds the ${name} fuzzer runs in the test suite")
  set(work ${CMAKE_BINARY_DIR}/fuzz/${name})
  add_test(NAME ${name}_fuzz
           COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
                   $<TARGET_FILE:${name}_fuzzer> -max_total_time=${${upper}_FUZZ_TIME} -rss_limit_mb=2048 -timeout=10
                   -max_len=${max_len} -print_final_stats=1 -artifact_prefix=${work}/
                   ${work}/corpus ${seeds})
  set_tests_properties(${name}_fuzz PROPERTIES TIMEOUT 600)
  file(MAKE_DIRECTORY ${work}/corpus)
endfunction()

set(ORVANE_FUZZING ${ORVANE_FUZZ})
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR CMAKE_CROSSCOMPILING)
  set(ORVANE_FUZZING OFF)
endif()
