// Sender program for the trace-client tests: a separate process that writes
// diagnostic lines on command. It reads one command per line from standard
// input and answers "done" on standard output after each:
//   name <text>   sets the process name (before the first line decides)
//   plain         Dbg1("hello %d\n", 42)
//   channels      one line on each channel: "c0\n" by Dbg ... "c8\n" by Dbg8
//   utf16         Dbg2 with UTF-16 and UTF-8 arguments (see below)
//   null          Dbg1 with a null format
//   nonascii      Dbg1 with a format holding bytes above 127
//   assert        a failed assertion of the condition "1 + 1 == 3"
//   flood <n>     n lines Dbg1("flood %d\n", i), then writes
//                 "flooded <seconds taken> <dropped line count>"
//   quit          exits
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "MapCommon/Dbg.h"
#include "platform/PlatProcess.h"

int main() {
    static const unsigned short kWord[] = {'c', 'a', 'f', 0x00E9, 0x20AC, 0};
    static const unsigned short kShort[] = {'x', 0};
    std::string command;
    while (std::getline(std::cin, command)) {
        if (command.rfind("name ", 0) == 0) {
            PlatProcess_SetName(command.c_str() + 5);
        } else if (command == "plain") {
            Dbg1("hello %d\n", 42);
        } else if (command == "channels") {
            Dbg("c0\n");
            Dbg1("c1\n");
            Dbg2("c2\n");
            Dbg3("c3\n");
            Dbg4("c4\n");
            Dbg5("c5\n");
            Dbg6("c6\n");
            Dbg7("c7\n");
            Dbg8("c8\n");
        } else if (command == "utf16") {
            Dbg2("%S|%ls|%lS|%s|%5.1f\n", kWord, kShort, kShort, "caf\xC3\xA9", 2.25);
        } else if (command == "null") {
            Dbg1(nullptr);
        } else if (command == "nonascii") {
            Dbg1("caf\xC3\xA9 %d\n", 1);
        } else if (command == "assert") {
            MC_ASSERT(1 + 1 == 3);
        } else if (command.rfind("flood ", 0) == 0) {
            int count = atoi(command.c_str() + 6);
            struct timespec t0, t1;
            clock_gettime(CLOCK_MONOTONIC, &t0);
            for (int i = 0; i < count; ++i) Dbg1("flood %d\n", i);
            clock_gettime(CLOCK_MONOTONIC, &t1);
            double seconds =
                (double)(t1.tv_sec - t0.tv_sec) + (double)(t1.tv_nsec - t0.tv_nsec) * 1e-9;
            printf("flooded %.3f %llu\n", seconds, Dbg_GetDroppedLineCount());
        } else if (command == "quit") {
            break;
        }
        printf("done\n");
        fflush(stdout);
    }
    return 0;
}
