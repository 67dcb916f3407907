// The small program beside the editor in which a plug-in library is tried before the editor loads it
// (platform/module/Trial.h); the library's file is its one argument.
#include "platform/module/Trial.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    Platform::Module::runLibraryTrial(argv[1]);
}
