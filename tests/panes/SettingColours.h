#pragma once

namespace TestSupport {

// The colours the setting pane's header, gauge and blocks paint with, told apart.
inline const char* const kSettingColours = "Grouping=203040\n"
                                           "GroupingHover=304050\n"
                                           "GroupingSelect=a0b0c0\n"
                                           "Border=c0c0c0\n"
                                           "BorderFocus=ffffff\n"
                                           "BorderSelect=ff80ff\n"
                                           "ObjectVideo=2080c0\n"
                                           "ObjectVideoSelect=c08020\n"
                                           "ObjectSection=ff4000\n"
                                           "FrameCursor=800000\n";

} // namespace TestSupport
