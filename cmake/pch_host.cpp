// Builds the shared precompiled headers (cmake/Qy.cmake); holds no code.
#ifdef QY_PCH_HOST_MAIN
int main() { return 0; }
#endif
