# SPDX-License-Identifier: MIT
# The Board Designer dialog and the colour chooser.
vantorel_ui_test(designer_test ${CMAKE_CURRENT_LIST_DIR}/designer_test.cpp ${CMAKE_CURRENT_LIST_DIR}/qt_main.cpp)
