#include "loader-common/ProgramBody.h"
#include "loader-b/main.h"

int main(int argc, char** argv) { return RunProgram(argc, argv, frmMain); }
