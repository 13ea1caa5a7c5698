# The repair table: damaged variants of small files, each rotated and checked
# with qpdf and poppler; natively, and on win32 with OrvaneC.exe under Wine.
find_program(ORVANE_REPAIR_QPDF qpdf)
find_program(ORVANE_REPAIR_PDFINFO pdfinfo)
if(ORVANE_REPAIR_QPDF AND ORVANE_REPAIR_PDFINFO)
  orvane_add_tool_table(repair_table ${CMAKE_CURRENT_LIST_DIR}/test_repair.py)
endif()
