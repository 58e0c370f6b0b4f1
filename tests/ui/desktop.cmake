# SPDX-License-Identifier: MIT
# What every desktop program has: the board and the commands played with the keyboard, the
# window's title and place, and what a screen reader is told.
vantorel_ui_test(desktop_test ${CMAKE_CURRENT_LIST_DIR}/desktop_test.cpp
                 ${CMAKE_CURRENT_LIST_DIR}/qt_main.cpp)
