# SPDX-License-Identifier: MIT
# The game's window layer: application, document, view, the shell they install, the command
# line and the configuration folder; and the program itself.
target_sources(vantorel_ui PRIVATE
  ${CMAKE_SOURCE_DIR}/platform/commandline.cpp
  ${CMAKE_SOURCE_DIR}/platform/configfolder.cpp
  ${CMAKE_SOURCE_DIR}/platform/filedialogs.cpp
  ${CMAKE_SOURCE_DIR}/session/vantoreldoc.cpp
  ${CMAKE_SOURCE_DIR}/session/vantorelview.cpp
  ${CMAKE_SOURCE_DIR}/session/vantorelview.h
  ${CMAKE_SOURCE_DIR}/session/vantorelapp.cpp
  ${CMAKE_SOURCE_DIR}/session/startupprobe.cpp
  ${CMAKE_SOURCE_DIR}/session/windowshell.cpp
)
target_compile_definitions(vantorel_ui PUBLIC VANTOREL_VERSION="${PROJECT_VERSION}")

add_executable(vantorel ${CMAKE_SOURCE_DIR}/session/main.cpp)
target_link_libraries(vantorel PRIVATE vantorel_ui)

include(GNUInstallDirs)
install(TARGETS vantorel RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_SOURCE_DIR}/res/org.vantorel.Vantorel.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${CMAKE_SOURCE_DIR}/res/org.vantorel.Vantorel.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
