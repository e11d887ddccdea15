// Our AES-CBC next to OpenSSL's EVP AES-CBC in the same process, on 64 KiB buffers, 128- and
// 256-bit keys. Both sides on AES instructions:
//   taskset -c 9 bench_cipher --benchmark_repetitions=7
//     --benchmark_enable_random_interleaving=true --benchmark_report_aggregates_only=true
//     --benchmark_min_time=0.1
// Both on their portable paths: OPENSSL_ia32cap=~0x200000200000000 turns off AES-NI (and
// PCLMULQDQ) in OpenSSL, OSTREM_CIPHER_PORTABLE=1 the AES instructions in ours:
//   OPENSSL_ia32cap=~0x200000200000000 OSTREM_CIPHER_PORTABLE=1 taskset -c 9 bench_cipher ...
// Pin to one core and interleave, as host speed drifts between runs. Our rows are labelled
// with the path they ran on.

#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include "cipher/AesRoutines.h"
#include "cipher/RijndaelCipher.h"

namespace {

// A multiple of the 16-byte AES block: 65536 / 16 = 4096 whole blocks, so neither side has a
// partial block to handle.
constexpr uint32_t BufferSize = 64 * 1024;

// Byte i is seed + 7i modulo 256, so seed 1 gives 1, 8, 15 and so on. The data is the same in
// every run, and both ciphers get equal keys, vectors and input.
std::vector<uint8_t> Pattern(size_t size, uint8_t seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(seed + i * 7);
    return bytes;
}

void OursCbc(benchmark::State& state, bool encrypt)
{
    const auto keyBits = static_cast<uint32_t>(state.range(0));
    const auto key = Pattern(32, 1);
    const auto iv = Pattern(16, 2);
    const auto input = Pattern(BufferSize, 3);
    std::vector<uint8_t> output(BufferSize);
    TRijndael aes;
    aes.InitCipher(key.data(), keyBits, iv.data());
    for (auto _ : state) {
        if (encrypt)
            aes.EncryptCBC(input.data(), output.data(), BufferSize);
        else
            aes.DecryptCBC(input.data(), output.data(), BufferSize);
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * BufferSize);
    state.SetLabel(AesInstructionRoutines() != nullptr ? "AES instructions" : "tables");
}

void OpenSslCbc(benchmark::State& state, bool encrypt)
{
    const auto keyBits = state.range(0);
    const auto key = Pattern(32, 1);
    const auto iv = Pattern(16, 2);
    const auto input = Pattern(BufferSize, 3);
    std::vector<uint8_t> output(BufferSize);
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    EVP_CipherInit_ex(ctx, keyBits == 128 ? EVP_aes_128_cbc() : EVP_aes_256_cbc(), nullptr, key.data(), iv.data(),
                      encrypt ? 1 : 0);
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    for (auto _ : state) {
        int length = 0;
        EVP_CipherUpdate(ctx, output.data(), &length, input.data(), static_cast<int>(BufferSize));
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    EVP_CIPHER_CTX_free(ctx);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * BufferSize);
}

void BM_Ours_EncryptCBC(benchmark::State& state) { OursCbc(state, true); }
void BM_OpenSSL_EncryptCBC(benchmark::State& state) { OpenSslCbc(state, true); }
void BM_Ours_DecryptCBC(benchmark::State& state) { OursCbc(state, false); }
void BM_OpenSSL_DecryptCBC(benchmark::State& state) { OpenSslCbc(state, false); }

// The argument is the key size in bits, read back through state.range(0).
BENCHMARK(BM_Ours_EncryptCBC)->Arg(128)->Arg(256);
BENCHMARK(BM_OpenSSL_EncryptCBC)->Arg(128)->Arg(256);
BENCHMARK(BM_Ours_DecryptCBC)->Arg(128)->Arg(256);
BENCHMARK(BM_OpenSSL_DecryptCBC)->Arg(128)->Arg(256);

} // namespace

BENCHMARK_MAIN();
