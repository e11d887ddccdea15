#include "loader-common/ProgramBody.h"
#include "loader-a/main.h"

int main(int argc, char** argv) { return RunProgram(argc, argv, frmMain); }
