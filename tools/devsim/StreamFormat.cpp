#include "tools/devsim/StreamFormat.h"

#include "tools/devsim/FormatA.h"
#include "tools/devsim/FormatB.h"

namespace devsim {

std::unique_ptr<StreamFormat> MakeStreamFormat(const std::string& name)
{
    if (name == "a")
        return std::make_unique<FormatA>();
    if (name == "b")
        return std::make_unique<FormatB>();
    return nullptr;
}

} // namespace devsim
