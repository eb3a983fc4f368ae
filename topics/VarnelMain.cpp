// The topic companion Varnel: makes the application with our run loop
// served by Qt's, opens its window hidden (shown in developer mode), links
// with the main program and runs until told to quit or the main program
// has gone. On the way out it tells the main program that its words are
// gone.
#include <QApplication>
#include <string>
#include <vector>

#include "MapCommon/Dbg.h"
#include "platform/RunLoop.h"
#include "platform/qt/PlatQtLoop.h"
#include "store/Kvn.h"
#include "topics/OCB.h"
#include "topics/VXIF.h"
#include "topics/VarnelWindow.h"

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    RunLoop_SetMain(RunLoop_Current());
    if (!PlatQtLoop_Attach()) {
        Dbg1("[Failed] Varnel: can not serve the run loop from the application's loop.\n");
        return 1;
    }
    std::vector<std::string> args(argv, argv + argc);
    int rc = 1;
    {
        VarnelWindow window(args);
        if (window.developerMode()) window.show();
        if (window.start()) rc = app.exec();
        // The main program drops the words it had from us.
        OCB_clear(1);
    }
    VXIF_Deinit();
    Kvn_unload();
    PlatQtLoop_Detach();
    return rc;
}
