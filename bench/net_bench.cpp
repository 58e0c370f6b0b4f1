// SPDX-License-Identifier: MIT
#include "platform/netsession.h"
int main() { return 0; }
