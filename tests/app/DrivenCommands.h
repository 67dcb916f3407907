#pragma once

#include <functional>
#include <map>
#include <string>

namespace TestSupport {

// One command of the driven editor: gets the rest of its input line (after the command's name and one blank).
using DrivenCommand = std::function<void(const std::string& arguments)>;

// The commands by name. Files of their own add theirs with a DrivenCommands::Add at namespace scope, so that
// every group of commands stays beside the tests that use it.
class DrivenCommands {
public:
    static std::map<std::string, DrivenCommand>& table() {
        static std::map<std::string, DrivenCommand> commands;
        return commands;
    }
    struct Add {
        Add(const std::string& name, DrivenCommand command) { table().emplace(name, std::move(command)); }
    };
};

// Writes one line to the driver (the standard output), whole.
void writeDrivenLine(const std::string& line);

} // namespace TestSupport
