// Compiles the shared precompiled header of the tests.
