# SPDX-License-Identifier: MIT
# The session service over loopback: hosts and guests in one process, and hostile peers.
add_executable(netsession_test ${CMAKE_CURRENT_LIST_DIR}/netsession_test.cpp
                               ${CMAKE_CURRENT_LIST_DIR}/portmap_test.cpp)
target_link_libraries(netsession_test PRIVATE vantorel_netsession Qt6::Test GTest::gtest
                                              GTest::gmock)
set_target_properties(netsession_test PROPERTIES CROSSCOMPILING_EMULATOR
                                                 "env;QT_QPA_PLATFORM=offscreen")
gtest_discover_tests(netsession_test PROPERTIES LABELS ui
                     ENVIRONMENT QT_QPA_PLATFORM=offscreen
                     ENVIRONMENT_MODIFICATION ${VANTOREL_TEST_ENVIRONMENT}
                     DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST)

# The online lobby against a real prosody that the test runs on loopback.
add_executable(xmppsession_test ${CMAKE_CURRENT_LIST_DIR}/xmppsession_test.cpp)
target_link_libraries(xmppsession_test PRIVATE vantorel_netsession PkgConfig::STROPHE GTest::gtest)
gtest_discover_tests(xmppsession_test PROPERTIES LABELS unit
                     ENVIRONMENT_MODIFICATION ${VANTOREL_TEST_ENVIRONMENT}
                     DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST)

# The lobby's login dialog, settings file and secret store, on Qt's offscreen platform.
add_executable(xmpplogin_test ${CMAKE_CURRENT_LIST_DIR}/xmpplogin_test.cpp)
target_link_libraries(xmpplogin_test PRIVATE vantorel_netsession GTest::gtest)
set_target_properties(xmpplogin_test PROPERTIES CROSSCOMPILING_EMULATOR
                                                "env;QT_QPA_PLATFORM=offscreen")
gtest_discover_tests(xmpplogin_test PROPERTIES LABELS ui
                     ENVIRONMENT QT_QPA_PLATFORM=offscreen
                     ENVIRONMENT_MODIFICATION ${VANTOREL_TEST_ENVIRONMENT}
                     DISCOVERY_TIMEOUT 60 DISCOVERY_MODE PRE_TEST)
