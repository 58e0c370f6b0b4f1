# SPDX-License-Identifier: MIT
# The real program under Xvfb, driven by xdotool and checked with screenshots.
add_executable(e2e_driver ${CMAKE_CURRENT_LIST_DIR}/driver.cpp)
target_link_libraries(e2e_driver PRIVATE vantorel_core vantorel_netcodec Qt6::Gui Qt6::Network)
foreach(scenario computer local remote options files cmdline places)
  add_test(NAME e2e_${scenario}
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/with-xvfb $<TARGET_FILE:e2e_driver>
                   $<TARGET_FILE:vantorel> ${scenario} ${CMAKE_BINARY_DIR}/e2e-shots/${scenario})
  set_tests_properties(e2e_${scenario} PROPERTIES LABELS e2e TIMEOUT 600
                       ENVIRONMENT_MODIFICATION ${VANTOREL_TEST_ENVIRONMENT})
endforeach()
# A screen of 1920 x 1200 under a window manager.
add_test(NAME e2e_screens
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/with-xvfb $<TARGET_FILE:e2e_driver>
                 $<TARGET_FILE:vantorel> screens ${CMAKE_BINARY_DIR}/e2e-shots/screens)
set_tests_properties(e2e_screens PROPERTIES LABELS e2e TIMEOUT 600
                                            ENVIRONMENT VANTOREL_XVFB_SCREEN=1920x1200
                                            ENVIRONMENT_MODIFICATION "${VANTOREL_TEST_ENVIRONMENT}")

# Wayland: weston's headless back end, with no X server at all.
add_test(NAME e2e_wayland
         COMMAND $<TARGET_FILE:e2e_driver> $<TARGET_FILE:vantorel> wayland
                 ${CMAKE_BINARY_DIR}/e2e-shots/wayland)
set_tests_properties(e2e_wayland PROPERTIES LABELS e2e TIMEOUT 300
                     ENVIRONMENT_MODIFICATION "${VANTOREL_TEST_ENVIRONMENT};DISPLAY=unset:")
# sway's headless back end, which takes keys from wtype's virtual keyboard: the program played,
# saved and opened by the keyboard alone.
add_test(NAME e2e_wayland_keys
         COMMAND $<TARGET_FILE:e2e_driver> $<TARGET_FILE:vantorel> wayland-keys
                 ${CMAKE_BINARY_DIR}/e2e-shots/wayland-keys)
set_tests_properties(e2e_wayland_keys PROPERTIES LABELS e2e TIMEOUT 300
                     ENVIRONMENT_MODIFICATION
                     "${VANTOREL_TEST_ENVIRONMENT};DISPLAY=unset:;WAYLAND_DISPLAY=unset:")

# The board read by a screen reader's library from the accessibility bus, in a D-Bus session of
# its own.
add_test(NAME e2e_atspi
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/with-xvfb dbus-run-session --
                 ${CMAKE_CURRENT_LIST_DIR}/atspi-board.py $<TARGET_FILE:vantorel>
                 ${CMAKE_BINARY_DIR}/e2e-shots/atspi)
set_tests_properties(e2e_atspi PROPERTIES LABELS e2e TIMEOUT 300
                     ENVIRONMENT_MODIFICATION ${VANTOREL_TEST_ENVIRONMENT})

# The game heard through the Orca screen reader and played with the keys alone, in a D-Bus
# session of its own; Orca's speech goes to its log, which the test reads.
add_test(NAME e2e_orca
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/with-xvfb dbus-run-session --
                 ${CMAKE_CURRENT_LIST_DIR}/orca-game.py $<TARGET_FILE:vantorel>
                 ${CMAKE_BINARY_DIR}/e2e-shots/orca)
set_tests_properties(e2e_orca PROPERTIES LABELS e2e TIMEOUT 300
                     ENVIRONMENT_MODIFICATION ${VANTOREL_TEST_ENVIRONMENT})

# The desktop entry, the AppStream file and the file types, installed into a temporary prefix,
# and the program run from there.
add_test(NAME desktop_files
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/../desktop/check-desktop-files ${CMAKE_BINARY_DIR}
                 $<TARGET_FILE:e2e_driver> ${CMAKE_CURRENT_LIST_DIR}/with-xvfb)
set_tests_properties(desktop_files PROPERTIES LABELS e2e TIMEOUT 300)

# The Debian package, built from a copy of the source tree into its own folder, checked with
# lintian, installed into a scratch root, started from there and purged.
add_test(NAME package
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/../package/check-package ${CMAKE_SOURCE_DIR}
                 ${CMAKE_BINARY_DIR}/package $<TARGET_FILE:e2e_driver>
                 ${CMAKE_CURRENT_LIST_DIR}/with-xvfb)
# It builds with every processor, so it runs alone rather than slow the timed window tests.
set_tests_properties(package PROPERTIES LABELS package TIMEOUT 3000 RUN_SERIAL TRUE)

# Hosting from home through a real router daemon (miniupnpd), in network namespaces that the
# test makes itself; it needs root, and says so when it cannot make them.
add_executable(stunserver ${CMAKE_CURRENT_LIST_DIR}/../router/stunserver.cpp)
add_test(NAME e2e_router
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/../router/router-test $<TARGET_FILE:stunserver>
                 $<TARGET_FILE:e2e_driver> $<TARGET_FILE:vantorel> ${CMAKE_BINARY_DIR}/e2e-shots/router)
set_tests_properties(e2e_router PROPERTIES LABELS e2e TIMEOUT 600)

# The online lobby against a real XMPP server (prosody), in network namespaces that the test
# makes itself: two homes behind routers that map no port, which only the server connects. The
# test's own XMPP client checks the network, the certificates and the room before three games
# meet there and two play; without root the test is skipped, saying so.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LOBBY_STROPHE REQUIRED IMPORTED_TARGET libstrophe)
add_executable(xmppclient ${CMAKE_CURRENT_LIST_DIR}/../lobby/xmppclient.cpp)
target_link_libraries(xmppclient PRIVATE PkgConfig::LOBBY_STROPHE)
add_test(NAME e2e_lobby
         COMMAND ${CMAKE_CURRENT_LIST_DIR}/../lobby/lobby-test $<TARGET_FILE:xmppclient>
                 $<TARGET_FILE:e2e_driver> $<TARGET_FILE:vantorel> ${CMAKE_BINARY_DIR}/e2e-shots/lobby)
set_tests_properties(e2e_lobby PROPERTIES LABELS e2e TIMEOUT 600 SKIP_RETURN_CODE 77)
