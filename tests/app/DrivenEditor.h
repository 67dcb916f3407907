#pragma once

namespace TestSupport {

// The switch that makes the test program run the editor driven through its standard input instead of the
// tests; it comes first, before the editor's own arguments.
inline constexpr const char* DrivenEditorSwitch = "--driven-editor";

// The whole editor, offscreen, with a driver in place of the user. Every box it shows is written to the
// standard output as one line, "ask <text>" for a question, whose answer is the next input line ("yes" is
// OK), or "box <text>" for a message; line breaks of a text are written as "\n". Once started it writes
// "started" and then runs one command per input line, writing "done <command>" after each ("unknown
// <command>" first for a name it lacks). A restart asked for at the end writes "relaunch" instead of
// starting the program again. The commands are a table (DrivenCommands.h); these are the first:
//   add <n>        n figure objects, each an edit of its own on a layer of its own
//   disk-full      no file beyond 4 KiB can be written any more (a file size limit, as the tests of the
//                  atomic writes use: a process test cannot mount a small disk everywhere)
//   disk-room      files of any size again
//   name <text>    the current scene's name (a change without an undo step)
//   backup         the automatic backup's tick
//   save           the save of the file menu (Ctrl+S)
//   state          "state objects=<n> modified=<0|1> path=<project path>"
//   save-loop, backup-loop
//                  saves or backups without end, the scene's name changing between "even" and "odd", after
//                  "looping" (for a kill from outside)
int runDrivenEditor(int argc, char** argv);

} // namespace TestSupport
