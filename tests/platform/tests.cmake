# The Windows side's source mapping under Wine (the native side has its unit
# tests): a probe maps a file that the test cuts short meanwhile. And the
# system's hashes and AES (CNG) and RC4 against known answers under Wine;
# natively the unit tests check the same table.
if(CMAKE_CROSSCOMPILING)
  add_executable(map_probe ${CMAKE_CURRENT_LIST_DIR}/map_probe.cpp)
  target_link_libraries(map_probe PRIVATE orvane_platform)
  add_executable(crypto_probe ${CMAKE_CURRENT_LIST_DIR}/crypto_probe.cpp)
  target_link_libraries(crypto_probe PRIVATE orvane_tool)
  set(ORVANE_PROBE_RUN --tool $<TARGET_FILE:OrvaneC> --wine --wine-loader ${CMAKE_CROSSCOMPILING_EMULATOR})
  orvane_add_wine_test(platform_mapping_wine 300 ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/test_mapping_wine.py
    ${ORVANE_PROBE_RUN} --probe $<TARGET_FILE:map_probe>)
  orvane_add_wine_test(platform_crypto_wine 300 ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/test_crypto_wine.py
    ${ORVANE_PROBE_RUN} --probe $<TARGET_FILE:crypto_probe>)
endif()
