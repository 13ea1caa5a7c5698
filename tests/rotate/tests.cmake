# The fuzz target of the rotation stages on classic files.
include(${CMAKE_SOURCE_DIR}/cmake/fuzzing.cmake)
if(ORVANE_FUZZING)
  orvane_add_fuzzer(rotate ${CMAKE_CURRENT_LIST_DIR}/rotate_fuzzer.cpp ${CMAKE_CURRENT_LIST_DIR}/fuzz_seeds 16384
                    driver link crypt pdfread content workset repair write rotate)
endif()
