// Builds the shared precompiled headers (cmake/Qy.cmake); holds no code.
