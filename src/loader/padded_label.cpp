// Blank-padding a token label.
#include "loader/padded_label.h"

namespace zt::loader {

std::string PaddedLabel(std::string_view label, std::size_t width) {
  std::string padded(label.substr(0, width));
  padded.resize(width, ' ');
  return padded;
}

}  // namespace zt::loader
