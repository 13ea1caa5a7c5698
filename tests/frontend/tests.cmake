# The front end under Wine, the programs of the 32-bit and of the 64-bit
# build (their version records and messages tell the two apart): an automation program
# and a stand-in tool of our own drive a test build of Orvane on an Xvfb screen
# in English and in Japanese. Screenshots land in <build>/artifacts/frontend.
if(WIN32 AND CMAKE_CROSSCOMPILING AND TARGET Orvane_test)
  add_executable(orvane_automate ${CMAKE_CURRENT_LIST_DIR}/automate.cpp)
  target_include_directories(orvane_automate PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../..)
  target_link_libraries(orvane_automate PRIVATE version)
  add_executable(orvane_stub_tool ${CMAKE_CURRENT_LIST_DIR}/stub_tool.cpp)
  target_include_directories(orvane_stub_tool PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../..)
  add_executable(orvane_frontend_path_check
    ${CMAKE_CURRENT_LIST_DIR}/path_text_check.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../../frontend/path_text.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../../frontend/path_display.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../../frontend/display_scale.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../../frontend/settings.cpp
    ${CMAKE_CURRENT_LIST_DIR}/settings_stubs.cpp)
  target_include_directories(orvane_frontend_path_check PRIVATE ${CMAKE_CURRENT_LIST_DIR}/../..)
  target_link_libraries(orvane_frontend_path_check PRIVATE shell32 user32 gdi32)

  find_program(ORVANE_XVFB Xvfb)
  find_program(ORVANE_WINE wine)
  find_program(ORVANE_IMPORT import)
  if(TARGET OrvaneC)
    set(FRONTEND_REAL_TOOL --tool $<TARGET_FILE:OrvaneC>)
  endif()
  if(ORVANE_XVFB AND ORVANE_WINE AND ORVANE_IMPORT)
    foreach(language en ja)
      add_test(NAME frontend_wine_${language}
        COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/run_frontend_tests.py
                --language ${language}
                --frontend $<TARGET_FILE:Orvane_test>
                --automate $<TARGET_FILE:orvane_automate>
                --stub $<TARGET_FILE:orvane_stub_tool>
                ${FRONTEND_REAL_TOOL}
                --help-dir ${CMAKE_CURRENT_LIST_DIR}/../../frontend/help
                --path-check $<TARGET_FILE:orvane_frontend_path_check>
                --artifacts ${CMAKE_BINARY_DIR}/artifacts/frontend)
      set_tests_properties(frontend_wine_${language} PROPERTIES TIMEOUT 600)
    endforeach()
  endif()
endif()
