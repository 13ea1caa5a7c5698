# The reader's fuzz target: loading, the cross-reference chain, the page walk
# and lookups, from the checked-in seeds.
include(${CMAKE_SOURCE_DIR}/cmake/fuzzing.cmake)
if(ORVANE_FUZZING)
  orvane_add_fuzzer(read ${CMAKE_CURRENT_LIST_DIR}/read_fuzzer.cpp ${CMAKE_CURRENT_LIST_DIR}/seeds 65536 pdfread link crypt)
endif()
