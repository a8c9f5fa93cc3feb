#pragma once
#include <string>

/// Reads the options of the command line into the state record (launch type, firmware header
/// check) and switches the debug log.
void CheckArguments(const std::string& commandLine);
