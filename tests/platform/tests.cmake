# The Windows side's source mapping under Wine (the native side has its unit
# tests): a probe maps a file that the test cuts short meanwhile.
if(CMAKE_CROSSCOMPILING)
  add_executable(map_probe ${CMAKE_CURRENT_LIST_DIR}/map_probe.cpp)
  target_link_libraries(map_probe PRIVATE orvane_platform)
  add_test(NAME platform_mapping_wine
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/test_mapping_wine.py
      --tool $<TARGET_FILE:OrvaneC> --wine --wine-loader ${CMAKE_CROSSCOMPILING_EMULATOR} --probe $<TARGET_FILE:map_probe>)
  set_tests_properties(platform_mapping_wine PROPERTIES
    FIXTURES_REQUIRED wine_prefix
    ENVIRONMENT "ORVANE_WINEPREFIX_FILE=${ORVANE_WINEPREFIX_FILE}"
    TIMEOUT 300)
endif()

# The system's hashes and AES (CNG) and RC4 against known answers under Wine;
# natively the unit tests check the same table.
if(CMAKE_CROSSCOMPILING)
  add_executable(crypto_probe ${CMAKE_CURRENT_LIST_DIR}/crypto_probe.cpp)
  target_link_libraries(crypto_probe PRIVATE orvane_tool)
  add_test(NAME platform_crypto_wine
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/test_crypto_wine.py
      --tool $<TARGET_FILE:OrvaneC> --wine --wine-loader ${CMAKE_CROSSCOMPILING_EMULATOR} --probe $<TARGET_FILE:crypto_probe>)
  set_tests_properties(platform_crypto_wine PROPERTIES
    FIXTURES_REQUIRED wine_prefix
    ENVIRONMENT "ORVANE_WINEPREFIX_FILE=${ORVANE_WINEPREFIX_FILE}"
    TIMEOUT 300)
endif()
