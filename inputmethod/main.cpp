// The input-method program TVXIME.
#include "inputmethod/TVXIME.h"

int main(int argc, char **argv) { return TVXIME_Main(argc, argv); }
