# SPDX-License-Identifier: MIT
# Sound effects and background music: the effect device and the music interpreter over
# SDL2_mixer, and the music player.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL2_MIXER REQUIRED IMPORTED_TARGET SDL2_mixer)

target_sources(vantorel_ui PRIVATE
  ${CMAKE_SOURCE_DIR}/platform/wavedevice.cpp
  ${CMAKE_SOURCE_DIR}/platform/mci.cpp
  ${CMAKE_SOURCE_DIR}/mainwnd/musicplayer.cpp
)
target_link_libraries(vantorel_ui PUBLIC PkgConfig::SDL2_MIXER ${CMAKE_DL_LIBS})
