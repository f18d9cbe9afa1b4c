// The desktop executable: everything lives in the library, so the Java host
// and the tests run exactly the same code.
#include "platform/GameMain.h"

int main(int argc, char** argv) { return huemunchMain(argc, argv); }
