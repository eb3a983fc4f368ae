// Test support: a row of the tables that make the file layer fail (through
// PlatFile_InjectFault) and check what is left behind.
#pragma once

#include "platform/PlatFile.h"

// The nth call of op fails with errno err; what names the row in the trace.
struct TestFileFault {
    const char *what;
    PlatFileOp op;
    int nth;
    int err;
};
