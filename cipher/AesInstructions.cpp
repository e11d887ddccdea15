// AES on the processor's AES instructions (AES-NI). Only the functions here are built for
// them, through target attributes: the rest of the library keeps the baseline instruction set,
// and these run only after CPUID has reported the instructions.
//
// The instructions work on the state in memory byte order, which is the order of the words of
// the key rows on this little-endian machine, so the rows load as they are. aesdec is the
// equivalent inverse cipher's round (FIPS-197 5.3.5), whose keys are the decryption rows.

#include "cipher/AesRoutines.h"

#include <cstdlib>
#include <cstring>
#include <utility>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))

#include <immintrin.h>

#define OSTREM_AES_TARGET __attribute__((target("aes,sse4.1")))

namespace {

OSTREM_AES_TARGET inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

OSTREM_AES_TARGET inline void Store(uint8_t* p, __m128i block)
{
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), block);
}

// Read where it is used, not copied out: the schedule stays in the object that wipes it.
OSTREM_AES_TARGET inline __m128i Key(TAesKeyRows keys, unsigned row)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(keys[row]));
}

// Round keys, the first of them the key itself, would stay in the vector registers after a
// routine returns; every routine ends here, after its last store.
inline void ClearVectorRegisters()
{
    __asm__ volatile("pxor %%xmm0, %%xmm0\n\tpxor %%xmm1, %%xmm1\n\tpxor %%xmm2, %%xmm2\n\tpxor %%xmm3, %%xmm3\n\t"
                     "pxor %%xmm4, %%xmm4\n\tpxor %%xmm5, %%xmm5\n\tpxor %%xmm6, %%xmm6\n\tpxor %%xmm7, %%xmm7\n\t"
                     "pxor %%xmm8, %%xmm8\n\tpxor %%xmm9, %%xmm9\n\tpxor %%xmm10, %%xmm10\n\tpxor %%xmm11, %%xmm11\n\t"
                     "pxor %%xmm12, %%xmm12\n\tpxor %%xmm13, %%xmm13\n\tpxor %%xmm14, %%xmm14\n\tpxor %%xmm15, %%xmm15"
                     :
                     :
                     : "memory", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8", "xmm9",
                       "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15");
}

template <unsigned Rounds>
OSTREM_AES_TARGET inline __m128i EncryptRounds(TAesKeyRows keys, __m128i s)
{
    for (unsigned r = 1; r < Rounds; ++r)
        s = _mm_aesenc_si128(s, Key(keys, r));
    return s;
}

// P = D(C) xor CV for Lanes blocks at once: they are independent and the instructions
// pipeline, so one round key serves every lane before the next is loaded (pinned, fifteen
// round keys and eight lanes would not fit the sixteen registers). The last round xors in its
// key anyway: the chaining block joins that key.
template <unsigned Rounds, size_t... L>
OSTREM_AES_TARGET inline void DecryptLanes(std::index_sequence<L...>, TAesKeyRows keys, const uint8_t* in, uint8_t* out,
                                           __m128i& cv)
{
    constexpr size_t Lanes = sizeof...(L);
    const __m128i first = Key(keys, Rounds);
    __m128i s[Lanes] = {_mm_xor_si128(Load(in + 16 * L), first)...};
    for (unsigned r = Rounds - 1; r != 0; --r) {
        const __m128i k = Key(keys, r);
        ((s[L] = _mm_aesdec_si128(s[L], k)), ...);
    }
    const __m128i last = Key(keys, 0);
    ((s[L] = _mm_aesdeclast_si128(s[L], _mm_xor_si128(last, L == 0 ? cv : Load(in + 16 * L - 16)))), ...);
    // Every ciphertext block is read before the first output: in place, the output covers them.
    cv = Load(in + 16 * (Lanes - 1));
    (Store(out + 16 * L, s[L]), ...);
}

template <unsigned Rounds>
struct TAesNi {
    OSTREM_AES_TARGET static void EncryptBlock(TAesKeyRows keys, const uint8_t* in, uint8_t* out)
    {
        const __m128i s = EncryptRounds<Rounds>(keys, _mm_xor_si128(Load(in), Key(keys, 0)));
        Store(out, _mm_aesenclast_si128(s, Key(keys, Rounds)));
        ClearVectorRegisters();
    }

    OSTREM_AES_TARGET static void DecryptBlock(TAesKeyRows keys, const uint8_t* in, uint8_t* out)
    {
        __m128i s = _mm_xor_si128(Load(in), Key(keys, Rounds));
        for (unsigned r = Rounds - 1; r != 0; --r)
            s = _mm_aesdec_si128(s, Key(keys, r));
        Store(out, _mm_aesdeclast_si128(s, Key(keys, 0)));
        ClearVectorRegisters();
    }

    // C = E(P xor CV), one block after the other. The chain is the rounds alone: the last
    // round's key also carries the next plaintext and the first round key, so its result
    // enters the next block's rounds at once, and the ciphertext is taken from it beside the
    // chain.
    OSTREM_AES_TARGET static void EncryptCbc(TAesKeyRows keys, const uint8_t* in, uint8_t* out, uint32_t blocks,
                                             uint8_t* chainValue)
    {
        if (blocks == 0)
            return;
        __m128i s = _mm_xor_si128(_mm_xor_si128(Load(chainValue), Load(in)), Key(keys, 0));
        for (; blocks > 1; --blocks, in += 16, out += 16) {
            // Read before this block's output is written: in place, that covers nothing of it.
            const __m128i next = _mm_xor_si128(Load(in + 16), Key(keys, 0));
            s = _mm_aesenclast_si128(EncryptRounds<Rounds>(keys, s), _mm_xor_si128(Key(keys, Rounds), next));
            Store(out, _mm_xor_si128(s, next));
        }
        const __m128i c = _mm_aesenclast_si128(EncryptRounds<Rounds>(keys, s), Key(keys, Rounds));
        Store(out, c);
        Store(chainValue, c);
        ClearVectorRegisters();
    }

    OSTREM_AES_TARGET static void DecryptCbc(TAesKeyRows keys, const uint8_t* in, uint8_t* out, uint32_t blocks,
                                             uint8_t* chainValue)
    {
        // Eight blocks keep both AES units busy through the instruction's latency.
        constexpr uint32_t Lanes = 8;
        __m128i cv = Load(chainValue);
        for (; blocks >= Lanes; blocks -= Lanes, in += 16 * Lanes, out += 16 * Lanes)
            DecryptLanes<Rounds>(std::make_index_sequence<Lanes>(), keys, in, out, cv);
        for (; blocks != 0; --blocks, in += 16, out += 16)
            DecryptLanes<Rounds>(std::make_index_sequence<1>(), keys, in, out, cv);
        Store(chainValue, cv);
        ClearVectorRegisters();
    }
};

bool ProcessorHasAes()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse4.1");
}

} // namespace

#endif

namespace {

bool PortableForced()
{
    const char* value = std::getenv(CipherPortableVariable);
    return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

const TAesBlockRoutines* ChooseRoutines()
{
    if (PortableForced())
        return nullptr;
#if defined(OSTREM_AES_TARGET)
    if (ProcessorHasAes())
        return &TAesRoutinesOf<TAesNi>::Table;
#endif
    return nullptr;
}

} // namespace

const TAesBlockRoutines* AesInstructionRoutines()
{
    static const TAesBlockRoutines* const routines = ChooseRoutines();
    return routines;
}
