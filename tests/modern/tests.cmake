# The fuzz target of modern files: the whole rotation of one file.
include(${CMAKE_SOURCE_DIR}/cmake/fuzzing.cmake)
if(ORVANE_FUZZING)
  orvane_add_fuzzer(modern ${CMAKE_SOURCE_DIR}/tests/fuzz/modern_fuzzer.cpp ${CMAKE_CURRENT_LIST_DIR}/fuzz_seeds 65536
                    driver link crypt pdfread content workset repair write rotate)
endif()
