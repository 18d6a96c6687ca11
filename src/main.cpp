// The program's entry: reads the command line and runs the desktop or one of its tools.
#include "app/timbrix_main.h"

int main(int argc, char** argv) { return TimbrixMain(argc, argv); }
