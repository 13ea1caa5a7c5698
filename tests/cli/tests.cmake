# Command-line tables of the tool: natively with the build's OrvaneC, and on
# the win32 and win64 builds with OrvaneC.exe under Wine (the build's own
# loader, wine or wine64) in one prefix per test run.
set(ORVANE_CLI_DIR ${CMAKE_CURRENT_LIST_DIR})

if(CMAKE_CROSSCOMPILING)
  # a window of the front end's kind, receiving the tool's notifications
  add_executable(notify_window ${ORVANE_CLI_DIR}/notify_window.c)
  set_target_properties(notify_window PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

  # the programs ship alone: they may import only DLLs of Windows itself
  find_program(ORVANE_OBJDUMP NAMES ${CMAKE_SYSTEM_PROCESSOR}-w64-mingw32-objdump objdump)
  set(ORVANE_SHIPPED_PROGRAMS $<TARGET_FILE:OrvaneC>)
  if(TARGET Orvane)
    list(APPEND ORVANE_SHIPPED_PROGRAMS $<TARGET_FILE:Orvane>)
  endif()
  if(ORVANE_OBJDUMP)
    # and a 32-bit one may use the whole address space of 64-bit Windows
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
      set(ORVANE_ADDRESS_CHECK --large-address-aware)
    endif()
    add_test(NAME win32_system_imports_only
      COMMAND ${Python3_EXECUTABLE} ${ORVANE_CLI_DIR}/check_imports.py ${ORVANE_ADDRESS_CHECK} ${ORVANE_OBJDUMP}
              ${ORVANE_SHIPPED_PROGRAMS})
  endif()

  # the prefix: made once by the fixture, named in ORVANE_WINEPREFIX_FILE, removed at the end
  add_test(NAME wine_prefix_setup COMMAND ${Python3_EXECUTABLE} ${ORVANE_CLI_DIR}/orvane_cli.py setup ${ORVANE_WINEPREFIX_FILE})
  add_test(NAME wine_prefix_cleanup COMMAND ${Python3_EXECUTABLE} ${ORVANE_CLI_DIR}/orvane_cli.py cleanup ${ORVANE_WINEPREFIX_FILE})
  set_tests_properties(wine_prefix_setup PROPERTIES FIXTURES_SETUP wine_prefix)
  set_tests_properties(wine_prefix_cleanup PROPERTIES FIXTURES_CLEANUP wine_prefix)

  foreach(script driver output_bytes files pages encrypted update)
    orvane_add_wine_test(cli_${script}_wine 900 ${Python3_EXECUTABLE} ${ORVANE_CLI_DIR}/test_${script}_cli.py
      --tool $<TARGET_FILE:OrvaneC> --wine --wine-loader ${CMAKE_CROSSCOMPILING_EMULATOR}
      --helper $<TARGET_FILE:notify_window>)
  endforeach()

  # sources beyond a gigabyte: the 32-bit tool maps 1.2 GB and refuses what
  # can't fit its 4 GB of addresses; the 64-bit one goes past 4 GiB
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(ORVANE_LARGE_CASES --rotated 1.2e9 --refused 3.9e9)
  else()
    set(ORVANE_LARGE_CASES --rotated 4.5e9)
  endif()
  orvane_add_wine_test(cli_large_files_wine 900 ${Python3_EXECUTABLE} ${ORVANE_CLI_DIR}/test_large_files_cli.py
    --tool $<TARGET_FILE:OrvaneC> --wine --wine-loader ${CMAKE_CROSSCOMPILING_EMULATOR} ${ORVANE_LARGE_CASES})
else()
  foreach(script driver output_bytes files pages encrypted update)
    add_test(NAME cli_${script}
      COMMAND ${Python3_EXECUTABLE} ${ORVANE_CLI_DIR}/test_${script}_cli.py --tool $<TARGET_FILE:OrvaneC>)
    set_tests_properties(cli_${script} PROPERTIES TIMEOUT 600)
  endforeach()
  if(NOT ORVANE_SANITIZE)
    # offsets past 4 GiB in the table and the edits
    add_test(NAME cli_large_files
      COMMAND ${Python3_EXECUTABLE} ${ORVANE_CLI_DIR}/test_large_files_cli.py --tool $<TARGET_FILE:OrvaneC>
              --rotated 4.5e9)
    set_tests_properties(cli_large_files PROPERTIES TIMEOUT 600)
  endif()
endif()
