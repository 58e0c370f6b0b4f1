# SPDX-License-Identifier: MIT
# How late an effect starts once the idle audio output has closed.
add_executable(sound_bench ${CMAKE_CURRENT_LIST_DIR}/sound_bench.cpp)
target_link_libraries(sound_bench PRIVATE vantorel_platform benchmark::benchmark)
target_compile_definitions(sound_bench PRIVATE
  VANTOREL_SOUND_FOLDER="$<TARGET_FILE_DIR:vantorel>")
add_dependencies(sound_bench vantorel)
