// Stand-in for the tester link's notices while TVXTST.cpp is written (see
// README.md).
#include "controller/LgkCtrlInt.h"

void TVXTST_PredWordListReady() {}
void TVXTST_InjectionDone() {}
