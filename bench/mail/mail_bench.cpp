// Coding a 10 MB fax attachment: our base64 (MIME) and uuencode against OpenSSL's EVP base64
// in the same run.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <string>

#include "pelmar/mail/mime_parser.h"
#include "pelmar/mail/mime_writer.h"
#include "pelmar/mail/uuencode.h"
#include "pelmar/platform/base64.h"

namespace {

// 10 << 20 is 10,485,760 bytes, made by the same generator as in the setup but seeded with 1. The
// static is built on the first call and reused after that.
const std::string& tenMegabytes() {
    static const std::string bytes = [] {
        std::string b(10u << 20, '\0');
        unsigned state = 1;
        for (char& c : b) {
            state = state * 1103515245 + 12345;
            c = static_cast<char>(state >> 24);
        }
        return b;
    }();
    return bytes;
}

void OurBase64Lines(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(pelmar::mail::base64Lines(tenMegabytes()));
    // Bytes are counted on the input side, so the throughput of every encoder and decoder compares
    // directly.
    state.SetBytesProcessed(state.iterations() * tenMegabytes().size());
}

void OpenSslEvpEncode(benchmark::State& state) {
    const std::string& in = tenMegabytes();
    // EVP writes 64 characters plus a newline for each 48 input bytes, so 10,485,760 / 48 =
    // 218,453 full lines need 14,199,445 bytes. The extra 100 hold the last partial line and its
    // terminator.
    std::string out(in.size() / 48 * 65 + 100, '\0');
    for (auto _ : state) {
        // The context is created and freed inside the loop, so its cost is counted with the
        // encode.
        EVP_ENCODE_CTX* context = EVP_ENCODE_CTX_new();
        EVP_EncodeInit(context);
        int written = 0, total = 0;
        EVP_EncodeUpdate(context, reinterpret_cast<unsigned char*>(out.data()), &written,
                         reinterpret_cast<const unsigned char*>(in.data()),
                         static_cast<int>(in.size()));
        total += written;
        // EncodeFinal appends the remaining partial line after the total written so far.
        EVP_EncodeFinal(context, reinterpret_cast<unsigned char*>(out.data()) + total, &written);
        EVP_ENCODE_CTX_free(context);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * in.size());
}

void OurBase64Decode(benchmark::State& state) {
    // Encoded once outside the loop, so only decoding is timed.
    std::string encoded = pelmar::mail::base64Lines(tenMegabytes());
    for (auto _ : state)
        benchmark::DoNotOptimize(pelmar::mail::decodeBase64Lines(encoded));
    state.SetBytesProcessed(state.iterations() * tenMegabytes().size());
}

void OpenSslEvpDecode(benchmark::State& state) {
    // EVP_DecodeBlock takes a single block without line breaks, so this input is plain base64
    // rather than MIME lines.
    std::string encoded = pelmar::encodeBase64(tenMegabytes());
    // Decoding turns 4 characters into 3 bytes, so the encoded size is always enough.
    std::string out(encoded.size(), '\0');
    for (auto _ : state)
        benchmark::DoNotOptimize(
            EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(encoded.data()),
                            static_cast<int>(encoded.size())));
    state.SetBytesProcessed(state.iterations() * tenMegabytes().size());
}

void OurUuencode(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(pelmar::mail::uuencode(tenMegabytes(), "fax.tif"));
    state.SetBytesProcessed(state.iterations() * tenMegabytes().size());
}

// The text is made once with the same file name, so only uudecode is timed.
void OurUudecode(benchmark::State& state) {
    std::string text = pelmar::mail::uuencode(tenMegabytes(), "fax.tif");
    for (auto _ : state)
        benchmark::DoNotOptimize(pelmar::mail::uudecode(text));
    state.SetBytesProcessed(state.iterations() * tenMegabytes().size());
}

}  // namespace

BENCHMARK(OurBase64Lines)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenSslEvpEncode)->Unit(benchmark::kMillisecond);
BENCHMARK(OurBase64Decode)->Unit(benchmark::kMillisecond);
BENCHMARK(OpenSslEvpDecode)->Unit(benchmark::kMillisecond);
BENCHMARK(OurUuencode)->Unit(benchmark::kMillisecond);
BENCHMARK(OurUudecode)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
