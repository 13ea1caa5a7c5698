# The repair table: damaged variants of small files, each rotated and checked
# with qpdf and poppler; natively, and on win32 with OrvaneC.exe under Wine.
find_program(ORVANE_REPAIR_QPDF qpdf)
find_program(ORVANE_REPAIR_PDFINFO pdfinfo)
if(ORVANE_REPAIR_QPDF AND ORVANE_REPAIR_PDFINFO)
  if(CMAKE_CROSSCOMPILING)
    add_test(NAME repair_table_wine
      COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/test_repair.py
        --tool $<TARGET_FILE:OrvaneC> --wine --helper $<TARGET_FILE:notify_window>)
    set_tests_properties(repair_table_wine PROPERTIES
      FIXTURES_REQUIRED wine_prefix
      ENVIRONMENT "ORVANE_WINEPREFIX_FILE=${ORVANE_WINEPREFIX_FILE}"
      TIMEOUT 600)
  else()
    add_test(NAME repair_table COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/test_repair.py
      --tool $<TARGET_FILE:OrvaneC>)
    set_tests_properties(repair_table PROPERTIES TIMEOUT 300)
  endif()
endif()
