#include "tools/common/fields_help.h"

#include "formats/time_blocks.h"
#include "tools/common/arguments.h"

namespace veltrane::tools {

// A field's name and its description, as an option's in the help, the descriptions further in.
std::string FieldEntry(const std::string& name, const std::string& description) { return HelpEntry(name, description, 30); }

std::string DriftFieldsHelp() {
  std::string text;
  for (const DriftField& f : kDriftFields) text += FieldEntry(f.name, f.description);
  return text;
}

std::string BlockFieldsHelp() {
  std::string text;
  for (const BlockField& f : kBlockFields) text += FieldEntry(f.name, f.description);
  return text;
}

}  // namespace veltrane::tools
