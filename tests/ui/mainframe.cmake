# SPDX-License-Identifier: MIT
# The main window as the desktop sees it: dialog owners, menu check marks, keys, fitting the
# screen and its minimum size.
vantorel_ui_test(mainframe_test ${CMAKE_CURRENT_LIST_DIR}/mainframe_test.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/qt_main.cpp)
