# SPDX-License-Identifier: MIT
# The texture atlas with the palette, and the board renderer.
vantorel_ui_test(renderer_test
  ${CMAKE_CURRENT_LIST_DIR}/renderer_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/renderer_texture_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/renderer_test.cpp
)
