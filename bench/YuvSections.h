#pragma once

// The colour matrices the Direct3D service needs at start, one entry per direction, for the option
// files the benches make in memory.
constexpr const char* benchYuvSections =
    "[YUV2RGB]\n0=BT.601,0,1,0,1.402,1,-0.344136,-0.714136,1,1.772,0\n"
    "[RGB2YUV]\n0=BT.601,0,0.299,0.587,0.114,-0.168736,-0.331264,0.5,0.5,-0.418688,-0.081312\n";
