# Command-line tables of the tool: natively with the build's OrvaneC, and on
# the win32 build with OrvaneC.exe under Wine in one prefix per test run.
set(ORVANE_CLI_DIR ${CMAKE_CURRENT_LIST_DIR})

if(CMAKE_CROSSCOMPILING)
  # a window of the front end's kind, receiving the tool's notifications
  add_executable(notify_window ${ORVANE_CLI_DIR}/notify_window.c)
  set_target_properties(notify_window PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

  # the programs ship alone: they may import only DLLs of Windows itself
  find_program(ORVANE_OBJDUMP NAMES i686-w64-mingw32-objdump objdump)
  set(ORVANE_SHIPPED_PROGRAMS $<TARGET_FILE:OrvaneC>)
  if(TARGET Orvane)
    list(APPEND ORVANE_SHIPPED_PROGRAMS $<TARGET_FILE:Orvane>)
  endif()
  if(ORVANE_OBJDUMP)
    add_test(NAME win32_system_imports_only
      COMMAND ${Python3_EXECUTABLE} ${ORVANE_CLI_DIR}/check_imports.py ${ORVANE_OBJDUMP} ${ORVANE_SHIPPED_PROGRAMS})
  endif()

  # the prefix: made once by the fixture, named in this file, removed at the end
  set(ORVANE_WINEPREFIX_FILE ${CMAKE_BINARY_DIR}/wineprefix.path)
  add_test(NAME wine_prefix_setup COMMAND ${Python3_EXECUTABLE} ${ORVANE_CLI_DIR}/orvane_cli.py setup ${ORVANE_WINEPREFIX_FILE})
  add_test(NAME wine_prefix_cleanup COMMAND ${Python3_EXECUTABLE} ${ORVANE_CLI_DIR}/orvane_cli.py cleanup ${ORVANE_WINEPREFIX_FILE})
  set_tests_properties(wine_prefix_setup PROPERTIES FIXTURES_SETUP wine_prefix)
  set_tests_properties(wine_prefix_cleanup PROPERTIES FIXTURES_CLEANUP wine_prefix)

  foreach(script driver output_bytes files)
    add_test(NAME cli_${script}_wine
      COMMAND ${Python3_EXECUTABLE} ${ORVANE_CLI_DIR}/test_${script}_cli.py
        --tool $<TARGET_FILE:OrvaneC> --wine --helper $<TARGET_FILE:notify_window>)
    set_tests_properties(cli_${script}_wine PROPERTIES
      FIXTURES_REQUIRED wine_prefix
      ENVIRONMENT "ORVANE_WINEPREFIX_FILE=${ORVANE_WINEPREFIX_FILE}"
      TIMEOUT 900)
  endforeach()
else()
  foreach(script driver output_bytes files)
    add_test(NAME cli_${script}
      COMMAND ${Python3_EXECUTABLE} ${ORVANE_CLI_DIR}/test_${script}_cli.py --tool $<TARGET_FILE:OrvaneC>)
    set_tests_properties(cli_${script} PROPERTIES TIMEOUT 600)
  endforeach()
endif()
