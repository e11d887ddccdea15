#pragma once
// The block work of TRijndael behind one table of routines: the portable table-driven one, or
// one on the processor's AES instructions, chosen once per process. Both give the same bytes.

#include <cstdint>
#include <type_traits>

// Round-key rows as TRijndael keeps them: row r holds its round key in words 0 to 3, each
// word's first byte in its least significant 8 bits.
using TAesKeyRows = const uint32_t (*)[8];

struct TAesBlockRoutines {
    // One block; in and out may be the same buffer.
    void (*encryptBlock)(TAesKeyRows encryptKeys, uint32_t rounds, const uint8_t* in, uint8_t* out);
    void (*decryptBlock)(TAesKeyRows decryptKeys, uint32_t rounds, const uint8_t* in, uint8_t* out);
    // Whole CBC blocks, chain value in and out; in and out may be the same buffer.
    void (*encryptCbc)(TAesKeyRows encryptKeys, uint32_t rounds, const uint8_t* in, uint8_t* out, uint32_t blocks,
                       uint8_t* chainValue);
    void (*decryptCbc)(TAesKeyRows decryptKeys, uint32_t rounds, const uint8_t* in, uint8_t* out, uint32_t blocks,
                       uint8_t* chainValue);
};

// Set to anything but empty or "0", it forces the portable routines.
inline constexpr char CipherPortableVariable[] = "OSTREM_CIPHER_PORTABLE";

// The routines on AES instructions, or null where the processor has none, the build is not for
// x86-64, or CipherPortableVariable forces the portable path. Decided at the first call.
const TAesBlockRoutines* AesInstructionRoutines();

// Calls body(std::integral_constant<unsigned, rounds>()) for 10, 12 or 14 rounds, so that the
// rounds unroll with constant key offsets for each key size.
template <class F>
[[gnu::always_inline]] inline void WithRounds(uint32_t rounds, F&& body)
{
    switch (rounds) {
    case 10: body(std::integral_constant<unsigned, 10>()); break;
    case 12: body(std::integral_constant<unsigned, 12>()); break;
    default: body(std::integral_constant<unsigned, 14>()); break;
    }
}

// The routine table of an implementation T<Rounds> with the static members EncryptBlock,
// DecryptBlock, EncryptCbc and DecryptCbc (the arguments of the table's routines without the
// round count).
template <template <unsigned> class T>
struct TAesRoutinesOf {
    static void EncryptBlock(TAesKeyRows keys, uint32_t rounds, const uint8_t* in, uint8_t* out)
    {
        WithRounds(rounds, [&](auto r) { T<decltype(r)::value>::EncryptBlock(keys, in, out); });
    }
    static void DecryptBlock(TAesKeyRows keys, uint32_t rounds, const uint8_t* in, uint8_t* out)
    {
        WithRounds(rounds, [&](auto r) { T<decltype(r)::value>::DecryptBlock(keys, in, out); });
    }
    static void EncryptCbc(TAesKeyRows keys, uint32_t rounds, const uint8_t* in, uint8_t* out, uint32_t blocks,
                           uint8_t* chainValue)
    {
        WithRounds(rounds, [&](auto r) { T<decltype(r)::value>::EncryptCbc(keys, in, out, blocks, chainValue); });
    }
    static void DecryptCbc(TAesKeyRows keys, uint32_t rounds, const uint8_t* in, uint8_t* out, uint32_t blocks,
                           uint8_t* chainValue)
    {
        WithRounds(rounds, [&](auto r) { T<decltype(r)::value>::DecryptCbc(keys, in, out, blocks, chainValue); });
    }
    static constexpr TAesBlockRoutines Table = {&EncryptBlock, &DecryptBlock, &EncryptCbc, &DecryptCbc};
};
