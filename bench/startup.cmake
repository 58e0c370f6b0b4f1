# SPDX-License-Identifier: MIT
add_executable(minimal_window ${CMAKE_CURRENT_LIST_DIR}/minimal_window.cpp)
target_link_libraries(minimal_window PRIVATE Qt6::Widgets)
add_executable(equal_window ${CMAKE_CURRENT_LIST_DIR}/equal_window.cpp)
target_link_libraries(equal_window PRIVATE Qt6::Widgets)
target_include_directories(minimal_window PRIVATE ${PROJECT_SOURCE_DIR})
target_include_directories(equal_window PRIVATE ${PROJECT_SOURCE_DIR})

add_executable(startup_bench ${CMAKE_CURRENT_LIST_DIR}/startup_bench.cpp)
target_link_libraries(startup_bench PRIVATE vantorel_core benchmark::benchmark)
target_compile_definitions(startup_bench PRIVATE
  VANTOREL_PROGRAM="$<TARGET_FILE:vantorel>"
  MINIMAL_WINDOW_PROGRAM="$<TARGET_FILE:minimal_window>"
  EQUAL_WINDOW_PROGRAM="$<TARGET_FILE:equal_window>")
add_dependencies(startup_bench vantorel minimal_window equal_window)
