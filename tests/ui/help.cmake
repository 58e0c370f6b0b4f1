# SPDX-License-Identifier: MIT
vantorel_ui_test(help_test
  ${CMAKE_CURRENT_LIST_DIR}/help_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/help_splash_test.cpp
)
