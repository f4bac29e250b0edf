#include "tools/common/fields_help.h"

#include "formats/time_blocks.h"

namespace veltrane::tools {

std::string FieldEntry(const std::string& name, const std::string& description) {
  constexpr std::size_t kIndent = 30, kWidth = 104;
  std::string out = "  " + name;
  out += out.size() + 1 < kIndent ? std::string(kIndent - out.size(), ' ') : "\n" + std::string(kIndent, ' ');
  std::size_t column = kIndent;
  for (std::size_t at = 0; at < description.size();) {
    std::size_t space = description.find(' ', at);
    if (space == std::string::npos) space = description.size();
    const std::string word = description.substr(at, space - at);
    if (column > kIndent && column + 1 + word.size() > kWidth) {
      out += "\n" + std::string(kIndent, ' ');
      column = kIndent;
    } else if (column > kIndent) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    at = space + 1;
  }
  return out + '\n';
}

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
