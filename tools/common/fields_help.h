#pragma once
// The help texts' lists of a window's fields, from their tables (formats/time_blocks.h): each name
// with its description, wrapped as the measures' list is.

#include <string>

namespace veltrane::tools {

// "  name                        description", wrapped at 104 columns under the description.
std::string FieldEntry(const std::string& name, const std::string& description);
// The drift's fields, and the blocks' fields, one entry each.
std::string DriftFieldsHelp();
std::string BlockFieldsHelp();

}  // namespace veltrane::tools
