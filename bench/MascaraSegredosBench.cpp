// What masking the program's secrets costs on a 16 MiB answer (the HTTP journal masks
// every answer whole), by what the answer holds, beside its floor measured in the same
// run: finding each secret as it is written (std::string_view::find), without its other
// spellings. A text of nothing but backslashes or percent signs, where every byte could
// begin an escape, should cost about what letters cost.
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "Comparison.h"
#include "foundation/uAux.h"

namespace {

constexpr std::size_t kTamanho = 16 * 1024 * 1024;
constexpr int kRodadas = 7;

const std::vector<std::string> kSegredos{"Zr5ü/Kd9\"Yx", "s3nha-do-banco", "tok_9f8e7d6c5b4a",
                                         "QmFzZTY0Q2hhdmU9PQ=="};

// kTamanho bytes drawn from `alfabeto`, the same every run.
std::string Texto(std::string_view alfabeto) {
    std::mt19937 sorteio(7);
    std::string texto(kTamanho, ' ');
    for (char& c : texto) c = alfabeto[sorteio() % alfabeto.size()];
    return texto;
}

void Compare(const std::string& label, const std::string& texto) {
    std::size_t achados = 0;  // keeps the work from being optimised away
    const auto rounds = bench::Alternate(
        kRodadas, [&] { achados += MascaraSegredosRegistrados(texto).has_value(); },
        [&] {
            for (const auto& segredo : kSegredos)
                achados += std::string_view(texto).find(segredo) != std::string_view::npos;
        });
    if (achados != 0) std::abort();  // none of the texts holds a secret
    bench::PrintTimes(label, rounds, 1, "ms");
}

} // namespace

int main() {
    for (const auto& segredo : kSegredos) RegistraSegredo(segredo);
    Compare("16 MiB of letters", Texto("abcdefghijklmnopqrstuvwxyz"));
    Compare("16 MiB of Base64", Texto("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/"));
    Compare("16 MiB of backslashes", std::string(kTamanho, '\\'));
    Compare("16 MiB of percent signs", std::string(kTamanho, '%'));
    Compare("16 MiB of backslashes, percent signs and hex digits", Texto("\\\\\\%%0123456789abcdefABCDEF"));
    Compare("16 MiB of backslashes, \"u\" and a digit", Texto("\\\\u5"));
    return 0;
}
