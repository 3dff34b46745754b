// Build identification of the base library.
extern "C" const char *BAlibraryName(void) { return "base"; }
