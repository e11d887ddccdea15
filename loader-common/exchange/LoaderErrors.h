#pragma once
// The device's error answers and the texts shown for them.

#include <cstdint>
#include <string_view>

struct TLoaderErrMsg {
    uint8_t ErrCode;
    std::string_view ErrText;
};

// Searched in this order; any other answer byte acknowledges the packet.
inline constexpr TLoaderErrMsg LoaderErrors[] = {
    {0x22, "Sended packet CRC error!"},
    {0x33, "Sended packet formating error!"},
    {0x44, "FLASH programing error!"},
    {0x55, "Invalid FLASH area!"},
};

// The first row for this answer; nullptr when the answer acknowledges.
inline const TLoaderErrMsg* FindLoaderError(uint8_t answer)
{
    for (const TLoaderErrMsg& row : LoaderErrors)
        if (row.ErrCode == answer)
            return &row;
    return nullptr;
}
