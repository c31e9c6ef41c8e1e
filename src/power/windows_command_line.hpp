#pragma once

#include <span>
#include <string>

namespace veyla::power {

// The one command line that Windows hands a new process in place of an argument vector, written
// so that the C run time's parser gives the vector back: an argument that is empty or holds a
// blank or tab is put in double quotes, a quote is escaped with a backslash, and backslashes are
// doubled only where they come before a quote. The Linux build hands the vector to exec as it
// is; a Windows build passes this text when it starts PowerShell.
std::string windows_command_line(std::span<const std::string> arguments);

}  // namespace veyla::power
