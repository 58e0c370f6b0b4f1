# SPDX-License-Identifier: MIT
# The board played with the keyboard.
vantorel_ui_test(keyboard_test ${CMAKE_CURRENT_LIST_DIR}/keyboard_test.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/qt_main.cpp)
