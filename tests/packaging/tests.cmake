# What a packager and a new user meet: the manual page, cmake --install, and
# the sample script building the tool without the test dependencies.
set(ORVANE_PACKAGING_CHECK ${CMAKE_CURRENT_LIST_DIR}/check_packaging.py --source ${CMAKE_SOURCE_DIR}
  --build ${CMAKE_BINARY_DIR} --tool-name $<TARGET_FILE_NAME:OrvaneC>)
add_test(NAME packaging_manual_and_install COMMAND ${Python3_EXECUTABLE} ${ORVANE_PACKAGING_CHECK} Manual Install)
if(NOT CMAKE_CROSSCOMPILING AND NOT ORVANE_SANITIZE)
  # one more build of the tool: once, in the plain native preset
  add_test(NAME packaging_sample_without_test_packages
    COMMAND ${Python3_EXECUTABLE} ${ORVANE_PACKAGING_CHECK} SampleScript)
  set_tests_properties(packaging_sample_without_test_packages PROPERTIES TIMEOUT 900)
endif()
