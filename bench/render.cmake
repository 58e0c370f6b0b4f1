# SPDX-License-Identifier: MIT
# Speed of the board renderer next to a plain copy of a full-HD frame.
add_executable(render_bench ${CMAKE_CURRENT_LIST_DIR}/render_bench.cpp)
target_link_libraries(render_bench PRIVATE vantorel_ui benchmark::benchmark)
