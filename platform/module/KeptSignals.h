#pragma once

// Signals whose action the program keeps for itself, such as the ones that shut it down: once set here, a
// change of their action through the C library (signal(), sigaction() and their kin, whoever calls them in
// the program's own process, a plug-in included) is refused: it reports success and the action stays.
// A child process that foreign code forked changes its own actions freely. Not caught: system calls made
// directly, and calls bound past the program's own definitions.
namespace Platform::Module {

// Sets the signal's action to `handler` and keeps it so; SIG_DFL lets the signal go back to the C
// library's rules. Any thread.
void keepSignalAction(int signal, void (*handler)(int));

} // namespace Platform::Module
