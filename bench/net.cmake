# SPDX-License-Identifier: MIT
# The session service's delivery time next to a raw TCP round trip, and discovery time.
add_executable(net_bench ${CMAKE_CURRENT_LIST_DIR}/net_bench.cpp)
target_link_libraries(net_bench PRIVATE vantorel_netsession benchmark::benchmark)
