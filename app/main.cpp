/*
 * Passes the command line to App::runEditor, whose result becomes the process's exit status.
 */
#include "app/Editor.h"

int main(int argc, char** argv) {
    return App::runEditor(argc, argv);
}
