# SPDX-License-Identifier: MIT
# Remote play in the window: the connection dialogs, the chat window, the view's connection.
vantorel_ui_test(remote_ui_test ${CMAKE_CURRENT_LIST_DIR}/remote_test.cpp ${CMAKE_CURRENT_LIST_DIR}/qt_main.cpp)
vantorel_ui_test(remote_net_test ${CMAKE_CURRENT_LIST_DIR}/remote_net_test.cpp ${CMAKE_CURRENT_LIST_DIR}/qt_main.cpp)
target_link_libraries(remote_net_test PRIVATE vantorel_netsession)
