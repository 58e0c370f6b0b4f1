# SPDX-License-Identifier: MIT
# Sound effects and background music: the effect device and the music interpreter over
# SDL2_mixer, and the music player. The mixer is loaded when the first sound is wanted, so the
# program is built against its headers and does not link it.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SDL2_MIXER REQUIRED IMPORTED_TARGET SDL2_mixer)

target_sources(vantorel_ui PRIVATE
  ${CMAKE_SOURCE_DIR}/platform/audiothread.cpp
  ${CMAKE_SOURCE_DIR}/platform/sdlmixer.cpp
  ${CMAKE_SOURCE_DIR}/platform/wavedevice.cpp
  ${CMAKE_SOURCE_DIR}/platform/mci.cpp
  ${CMAKE_SOURCE_DIR}/mainwnd/musicplayer.cpp
)
target_include_directories(vantorel_ui PRIVATE ${SDL2_MIXER_INCLUDE_DIRS})
target_compile_options(vantorel_ui PRIVATE ${SDL2_MIXER_CFLAGS_OTHER})
target_link_libraries(vantorel_ui PUBLIC ${CMAKE_DL_LIBS})
