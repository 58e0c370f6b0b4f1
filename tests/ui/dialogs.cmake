# SPDX-License-Identifier: MIT
# The dialogs built from templates: Match Play, the score card, About, Disconnect Remote Play.
vantorel_ui_test(dialogs_test ${CMAKE_CURRENT_LIST_DIR}/dialogs_test.cpp)
