# The reader against qpdf on the shared corpus (only where the corpus exists):
# the same pages in the same order for every file qpdf reads without a
# warning. The Windows builds run the probe under Wine on part of the corpus;
# the 32-bit one must also refuse a source larger than it can address.
add_executable(read_probe ${CMAKE_CURRENT_LIST_DIR}/read_probe.cpp)
target_link_libraries(read_probe PRIVATE orvane_tool)
find_program(ORVANE_QPDF qpdf)
set(ORVANE_CORPUS ${CMAKE_SOURCE_DIR}/../shared/corpus)
if(EXISTS ${ORVANE_CORPUS} AND ORVANE_QPDF)
  if(CMAKE_CROSSCOMPILING)
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
      set(ORVANE_OVERSIZE_CHECK --oversize)
    endif()
    add_test(NAME reader_corpus_wine
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_reader_corpus.py ${ORVANE_CORPUS}
              --tool $<TARGET_FILE:read_probe> --qpdf ${ORVANE_QPDF} --jobs 4 --only producers
              --runner "${CMAKE_CROSSCOMPILING_EMULATOR}" ${ORVANE_OVERSIZE_CHECK})
    set_tests_properties(reader_corpus_wine PROPERTIES TIMEOUT 900)
  else()
    add_test(NAME reader_corpus
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_reader_corpus.py ${ORVANE_CORPUS}
              --tool $<TARGET_FILE:read_probe> --qpdf ${ORVANE_QPDF} --jobs 4)
    set_tests_properties(reader_corpus PROPERTIES TIMEOUT 900)
  endif()
endif()

# The spellings table: dictionaries spelled as readers still read them, each
# rotated and compared with qpdf's rotation; natively and under Wine.
find_program(ORVANE_SPELLINGS_PDFINFO pdfinfo)
if(ORVANE_QPDF AND ORVANE_SPELLINGS_PDFINFO)
  orvane_add_tool_table(spellings_table ${CMAKE_CURRENT_LIST_DIR}/test_spellings.py)
endif()
