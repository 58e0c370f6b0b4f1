// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>
#include "platform/netsession.h"
int main(int argc, char** argv) { ::testing::InitGoogleTest(&argc, argv); return RUN_ALL_TESTS(); }
