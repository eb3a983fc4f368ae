// Program for the bigram manager tests: opens the adaptation manager of the
// vocabulary base given as its argument in a process of its own, so that
// its trace lines reach a trace window the test owns, and prints
// "init=<result>" on standard output.
#include <cstdio>
#include <string>
#include <vector>

#include "store/BigramManager.h"

int main(int argc, char **argv) {
    if (argc != 2) return 2;
    std::vector<unsigned short> base;
    for (const char *p = argv[1]; *p != 0; ++p) base.push_back((unsigned char)*p);
    base.push_back(0);
    CBigramManager manager;
    const int ok = manager.Init(base.data(), 0);
    printf("init=%d\n", ok);
    fflush(stdout);
    return 0;
}
