# SPDX-License-Identifier: MIT
# The main window: menu, tool bar and status bar panes.
target_sources(vantorel_ui PRIVATE
  ${CMAKE_SOURCE_DIR}/mainwnd/commands.cpp
  ${CMAKE_SOURCE_DIR}/mainwnd/mainframe.cpp
  ${CMAKE_SOURCE_DIR}/mainwnd/mainframe.h
)
