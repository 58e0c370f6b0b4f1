# SPDX-License-Identifier: MIT
# Our own layers in place of the desktop facilities: the drawing context, dialog units, the
# file and colour choosers, the help window and the worker threads' mailbox. The session
# service has its own program.
set(platform_tests ${CMAKE_CURRENT_LIST_DIR})
vantorel_ui_test(platform_test
  ${platform_tests}/platform_main.cpp
  ${platform_tests}/drawcontext_test.cpp
  ${platform_tests}/dialogunits_test.cpp
  ${platform_tests}/choosers_test.cpp
  ${platform_tests}/helpwindow_test.cpp
  ${platform_tests}/mailbox_test.cpp
)
# The effect device and the music interpreter, with a main of their own (the no-device test runs
# this program again as its child).
vantorel_ui_test(platform_sound_test ${platform_tests}/sound_test.cpp)
# The game's tracks sound the same with the sound font cut to them as with the whole font, on
# SDL's disk driver.
vantorel_ui_test(platform_musicfont_test ${platform_tests}/musicfont_test.cpp)
target_compile_definitions(platform_musicfont_test PRIVATE VANTOREL_MUSIC_FOLDER="${CMAKE_BINARY_DIR}")
add_dependencies(platform_musicfont_test vantorel_audio)
