#include "tools/devsim/StreamFormat.h"

#include "tools/devsim/FormatA.h"
#include "tools/devsim/FormatB.h"

namespace devsim {

std::unique_ptr<TStreamFormat> MakeStreamFormat(const std::string& name)
{
    if (name == "a")
        return std::make_unique<TFormatA>();
    if (name == "b")
        return std::make_unique<TFormatB>();
    return nullptr;
}

} // namespace devsim
