#include "DrivenEditor.h"

#include <cstring>
#include <gtest/gtest.h>

// The process tests start this program again as the editor that they drive.
int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], TestSupport::DrivenEditorSwitch) == 0)
        return TestSupport::runDrivenEditor(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
