#include "loader-common/core/LoaderCoreBase.h"

void TLoaderCoreBase::ReadConfiguration(const std::string& configFile)
{
    ::ReadConfiguration(configFile, Config, FAES);
}
