# SPDX-License-Identifier: MIT
# The platform layers' window files, and the help pages they show.
target_sources(vantorel_ui PRIVATE
  ${CMAKE_SOURCE_DIR}/platform/helpwindow.cpp
  ${CMAKE_SOURCE_DIR}/platform/helpwindow.h
  ${CMAKE_SOURCE_DIR}/presentation/splash.cpp
  ${CMAKE_SOURCE_DIR}/presentation/splash.h
)

set(vantorel_help_pages
  index.html
  howtoplay.html
  opponents.html
  matches.html
  window.html
  menus.html
  moves.html
  files.html
  designer.html
  sound.html
  remote.html
  help.css
)
list(TRANSFORM vantorel_help_pages PREPEND ${CMAKE_SOURCE_DIR}/res/help/)
# Served as qrc:/help/<page>; the help window registers the data on first use.
qt_add_resources(vantorel_ui help
  PREFIX /help
  BASE ${CMAKE_SOURCE_DIR}/res/help
  FILES ${vantorel_help_pages}
)
