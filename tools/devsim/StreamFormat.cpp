/*
 * Turns a format name into a new, caller-owned StreamFormat; matching is case-sensitive.
 */
#include "tools/devsim/StreamFormat.h"

#include "tools/devsim/FormatA.h"

namespace devsim {

std::unique_ptr<StreamFormat> MakeStreamFormat(const std::string& name) {
  if (name == "a") return std::make_unique<FormatA>();
  return nullptr;
}

}  // namespace devsim
