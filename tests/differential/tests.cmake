# The differential check of OrvaneC against qpdf and poppler on the shared corpus
# (native builds, only where the corpus exists), and the benchmark runner in its
# small form on the release build (it asserts nothing about time).
if(NOT CMAKE_CROSSCOMPILING)
  find_program(ORVANE_QPDF qpdf)
  find_program(ORVANE_PDFTOPPM pdftoppm)
  set(ORVANE_CORPUS ${CMAKE_SOURCE_DIR}/../shared/corpus)
  if(EXISTS ${ORVANE_CORPUS} AND ORVANE_QPDF AND ORVANE_PDFTOPPM)
    add_test(NAME differential_corpus
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_corpus.py ${ORVANE_CORPUS}
              --tool $<TARGET_FILE:OrvaneC> --jobs 2 --list ${CMAKE_CURRENT_LIST_DIR}/rotating_files.txt
              --encrypted-list ${CMAKE_CURRENT_LIST_DIR}/encrypted_rotating_files.txt)
    set_tests_properties(differential_corpus PROPERTIES TIMEOUT 1500)
    # the page report of the same files against pdfinfo's sizes and rotations
    add_test(NAME differential_report
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_report.py ${ORVANE_CORPUS}
              --tool $<TARGET_FILE:OrvaneC> --jobs 4 --list ${CMAKE_CURRENT_LIST_DIR}/rotating_files.txt)
    set_tests_properties(differential_report PROPERTIES TIMEOUT 600)
  endif()
  if(ORVANE_QPDF AND ORVANE_PDFTOPPM)
    # the check itself must tell each kind of fault apart
    add_test(NAME differential_selftest
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/check_corpus_selftest.py)
    set_tests_properties(differential_selftest PROPERTIES TIMEOUT 300)
  endif()
  if(CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT ORVANE_SANITIZE AND ORVANE_QPDF)
    add_test(NAME bench_quick
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/bench/run_bench.py --quick
              --tool $<TARGET_FILE:OrvaneC>)
    set_tests_properties(bench_quick PROPERTIES TIMEOUT 300)
  endif()
endif()
