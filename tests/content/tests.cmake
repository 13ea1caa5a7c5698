# /u on a fixture judged by mutool (natively, and under Wine on the Windows
# builds), and the content reader's fuzz target.
find_program(ORVANE_MUTOOL mutool)
find_program(ORVANE_PDFINFO pdfinfo)
if(ORVANE_MUTOOL AND ORVANE_PDFINFO)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME upright_fixtures_wine
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_upright_fixtures.py
              --tool $<TARGET_FILE:OrvaneC> --runner "${CMAKE_CROSSCOMPILING_EMULATOR}")
  else()
    add_test(NAME upright_fixtures
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_upright_fixtures.py --tool $<TARGET_FILE:OrvaneC>)
  endif()
endif()

include(${CMAKE_SOURCE_DIR}/cmake/fuzzing.cmake)
if(ORVANE_FUZZING)
  orvane_add_fuzzer(content ${CMAKE_CURRENT_LIST_DIR}/content_fuzzer.cpp ${CMAKE_CURRENT_LIST_DIR}/fuzz_seeds 65536
                    link pdfread content)
endif()
