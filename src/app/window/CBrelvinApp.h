#pragma once

#include <QApplication>
#include <QString>

// The application object: parses the command line, guards against a second instance and runs
// the main window until it closes.
class CBrelvinApp : public QApplication
{
    Q_OBJECT
public:
    CBrelvinApp(int &argc, char **argv);

    // Returns the process exit code.
    int start();
};
