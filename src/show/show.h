// The program frame and the show script it runs.
#pragma once

#include <cstdint>

int16_t SHOW(int argc, char** argv, char** envp);
void SHOW_SCRIPT();
