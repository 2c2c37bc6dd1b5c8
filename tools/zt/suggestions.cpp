// The nearest known word.
#include "suggestions.h"

#include <algorithm>
#include <numeric>

#include "translation.h"

namespace zt::tool {
namespace {

// Levenshtein distance over bytes.
std::size_t EditDistance(std::string_view a, std::string_view b) {
  // One row of the distance table is enough: before each update row[j] still holds the value from
  // the line above, and diagonal the one above and to the left.
  std::vector<std::size_t> row(b.size() + 1);
  std::iota(row.begin(), row.end(), 0);
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

std::string DidYouMean(std::string_view word, const std::vector<std::string_view>& candidates,
                       std::string_view prefix) {
  // A swap of two letters costs two edits, so "tokne" still finds "token", while "pni" is too
  // short to be matched with "pin".
  const std::size_t limit = word.size() <= 4 ? 1 : 2;
  std::string_view best;
  std::size_t bestDistance = limit + 1;
  for (const std::string_view candidate : candidates) {
    const std::size_t distance = EditDistance(word, candidate);
    // The strict comparison keeps the first of equally near candidates, so their order decides
    // ties.
    if (distance < bestDistance) {
      best = candidate;
      bestDistance = distance;
    }
  }
  if (best.empty()) return "";
  return TrFormat(" (did you mean '%s'?)", (std::string(prefix) + std::string(best)).c_str());
}

}  // namespace zt::tool
