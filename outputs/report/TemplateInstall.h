#pragma once

#include <string>
#include <vector>

namespace kv::report {

// The file names of the templates that come with the program.
std::vector<std::string> bundledTemplateNames();
// The bundled text of one of them; empty for any other name.
std::string bundledTemplate(const std::string& name);

// Copies every bundled template that `folder` (Path_SZABLONY when empty) does not have; a file
// already there is never replaced, whatever its content, so a user's changed template stays.
// Creates the folder when needed. Returns the names copied; throws IoError when the folder or a
// file cannot be written (the files copied before stay, each one complete).
std::vector<std::string> installTemplates(const std::string& folder = {});

}  // namespace kv::report
