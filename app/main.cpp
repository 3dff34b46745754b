// The workstation's entry point. The application shell is not built yet:
// until it is, the program says so plainly instead of pretending to run.
#include <cstdio>

int main(int argc, char **argv) {
  (void)argc;
  (void)argv;
  std::printf(
      "qyvu: the image review workstation is not yet available in this build "
      "(its application shell has not been built); run scripts/test.sh to exercise "
      "the libraries built so far.\n");
  return 0;
}
