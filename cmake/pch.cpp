// Carries the precompiled headers; see compiler.cmake.
