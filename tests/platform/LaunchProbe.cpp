// The program that the launch and process tests start.
//
//   LaunchProbe args A B ...   prints each argument on a line of its own and
//                              exits with the number of arguments
//   LaunchProbe sleep          prints "ready" and waits until a signal ends it
//   LaunchProbe ignore-term    ignores SIGTERM, prints "ready" and waits
//   LaunchProbe session FILE   writes to FILE whether it leads its own
//                              session ("leader" or "member") and exits
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

static void readyThenWait() {
    printf("ready\n");
    fflush(stdout);
    for (;;) pause();
}

int main(int argc, char **argv) {
    if (argc < 2) return 100;
    const char *mode = argv[1];
    if (strcmp(mode, "args") == 0) {
        for (int i = 2; i < argc; i++) printf("%s\n", argv[i]);
        return argc - 2;
    }
    if (strcmp(mode, "sleep") == 0) readyThenWait();
    if (strcmp(mode, "ignore-term") == 0) {
        signal(SIGTERM, SIG_IGN);
        readyThenWait();
    }
    if (strcmp(mode, "session") == 0 && argc == 3) {
        FILE *out = fopen(argv[2], "w");
        if (out == nullptr) return 102;
        fprintf(out, "%s\n", getsid(0) == getpid() ? "leader" : "member");
        return fclose(out) == 0 ? 0 : 103;
    }
    return 101;
}
