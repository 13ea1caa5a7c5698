# /u on a fixture judged by mutool (natively, and under Wine on the Windows
# builds), and the content reader's fuzz target.
find_program(ORVANE_MUTOOL mutool)
find_program(ORVANE_PDFINFO pdfinfo)
find_program(ORVANE_QPDF qpdf)
if(ORVANE_MUTOOL AND ORVANE_PDFINFO AND ORVANE_QPDF)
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
                    link crypt pdfread content)
endif()

# /u on the shared corpus against mutool's lines (native builds, where the corpus exists)
set(ORVANE_CORPUS ${CMAKE_SOURCE_DIR}/../shared/corpus)
if(NOT CMAKE_CROSSCOMPILING AND EXISTS ${ORVANE_CORPUS} AND ORVANE_MUTOOL AND ORVANE_PDFINFO)
  add_test(NAME upright_corpus
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_upright_corpus.py ${ORVANE_CORPUS}
            --tool $<TARGET_FILE:OrvaneC> --jobs 4 --list ${CMAKE_CURRENT_LIST_DIR}/upright_pages.txt)
  set_tests_properties(upright_corpus PROPERTIES TIMEOUT 900)
endif()
