# SPDX-License-Identifier: MIT
# Dialogs built from templates: the template layer, the templates, Match Play, the score card,
# About and Disconnect Remote Play.
target_sources(vantorel_ui PRIVATE
  ${CMAKE_SOURCE_DIR}/platform/dialogtemplate.cpp
  ${CMAKE_SOURCE_DIR}/platform/dialogtemplate.h
  ${CMAKE_SOURCE_DIR}/res/dialogs.cpp
  ${CMAKE_SOURCE_DIR}/res/dialogs.h
  ${CMAKE_SOURCE_DIR}/records/filereport.cpp
  ${CMAKE_SOURCE_DIR}/records/filereport.h
  ${CMAKE_SOURCE_DIR}/records/matchplaydlg.cpp
  ${CMAKE_SOURCE_DIR}/records/matchplaydlg.h
  ${CMAKE_SOURCE_DIR}/records/scorecarddlg.cpp
  ${CMAKE_SOURCE_DIR}/records/scorecarddlg.h
  ${CMAKE_SOURCE_DIR}/session/aboutdlg.cpp
  ${CMAKE_SOURCE_DIR}/session/aboutdlg.h
  ${CMAKE_SOURCE_DIR}/remote/disconnectdlg.cpp
  ${CMAKE_SOURCE_DIR}/remote/disconnectdlg.h
)
set_property(SOURCE ${CMAKE_SOURCE_DIR}/session/aboutdlg.cpp APPEND PROPERTY
  COMPILE_DEFINITIONS VANTOREL_VERSION="${PROJECT_VERSION}")
