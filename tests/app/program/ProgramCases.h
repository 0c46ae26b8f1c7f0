#pragma once
// The child side of the start-up tests: Velkaro+'s start-up over a builder
// that runs the case named in VELK_PROGRAM_CASE and prints what it saw, one
// "KEY value" line each, and every message that reaches the message seam
// ("MESSAGE <owner> <text>").

int runProgramCase(int& argc, char** argv);
