# SPDX-License-Identifier: MIT
vantorel_ui_test(sound_test ${CMAKE_CURRENT_LIST_DIR}/sound_test.cpp)
