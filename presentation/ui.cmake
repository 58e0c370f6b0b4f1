# SPDX-License-Identifier: MIT
# Board presentation in the window layer: the drawing context, the texture atlas with the
# palette, and the board renderer.
target_sources(vantorel_ui PRIVATE
  ${CMAKE_SOURCE_DIR}/platform/drawcontext.cpp
  ${CMAKE_SOURCE_DIR}/presentation/texture.cpp
  ${CMAKE_SOURCE_DIR}/presentation/renderer.cpp
)
target_sources(vantorel_ui PRIVATE ${CMAKE_SOURCE_DIR}/platform/colorchooser.cpp ${CMAKE_SOURCE_DIR}/presentation/designerdlg.cpp)
