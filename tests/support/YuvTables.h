#pragma once

#include "core/IniFile.h"
#include "media/YuvFormat.h"

namespace TestSupport {

// BT.601 below 720 lines and BT.709 from there on, in both directions.
constexpr const char* yuvSections =
    "[YUV2RGB]\n"
    "0=BT.601,0,1,0,1.402,1,-0.344136,-0.714136,1,1.772,0\n"
    "1=BT.709,720,1,0,1.5748,1,-0.187324,-0.468124,1,1.8556,0\n"
    "[RGB2YUV]\n"
    "0=BT.601,0,0.299,0.587,0.114,-0.168736,-0.331264,0.5,0.5,-0.418688,-0.081312\n"
    "1=BT.709,720,0.2126,0.7152,0.0722,-0.114572,-0.385428,0.5,0.5,-0.454153,-0.045847\n";

// Fills the process's colour tables as a started Direct3D service would.
inline void loadYuvTables() {
    System::IniFile options;
    options.loadMemory(yuvSections);
    Media::YUVformat::InitializeColorTable(options);
}

} // namespace TestSupport
