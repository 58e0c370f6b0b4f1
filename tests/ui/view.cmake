# SPDX-License-Identifier: MIT
vantorel_ui_test(view_test
  ${CMAKE_CURRENT_LIST_DIR}/view_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qt_main.cpp)
