# SPDX-License-Identifier: MIT
# A record's round trip through an XMPP server (the online lobby) next to the TCP connection's,
# beside a server of its own (tests/lobby/with-prosody).
add_executable(lobby_bench ${CMAKE_CURRENT_LIST_DIR}/lobby_bench.cpp)
target_link_libraries(lobby_bench PRIVATE vantorel_netsession benchmark::benchmark)
