// Compiles the shared precompiled header of the program.
