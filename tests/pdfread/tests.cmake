# The reader against qpdf on the shared corpus (native builds, only where the
# corpus exists): the same pages in the same order for every file qpdf reads
# without a warning.
if(NOT CMAKE_CROSSCOMPILING)
  add_executable(read_probe ${CMAKE_CURRENT_LIST_DIR}/read_probe.cpp)
  target_link_libraries(read_probe PRIVATE orvane_tool)
  find_program(ORVANE_QPDF qpdf)
  set(ORVANE_CORPUS ${CMAKE_SOURCE_DIR}/../shared/corpus)
  if(EXISTS ${ORVANE_CORPUS} AND ORVANE_QPDF)
    add_test(NAME reader_corpus
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_reader_corpus.py ${ORVANE_CORPUS}
              --tool $<TARGET_FILE:read_probe> --qpdf ${ORVANE_QPDF} --jobs 4)
    set_tests_properties(reader_corpus PROPERTIES TIMEOUT 900)
  endif()
endif()
