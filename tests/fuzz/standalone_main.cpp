// A stand-in for libFuzzer's driver where clang is not available: runs the
// given inputs (files, folders of files, -seed_inputs=a,b), then -runs=N
// mutations of them with a fixed -seed=S. Enough for the CI smoke run; real
// fuzzing wants libFuzzer.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

// A path that can't be opened gives an empty vector and no error, so a mistyped name runs as an
// empty input.
std::vector<std::uint8_t> load(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

} // namespace

int main(int argc, char** argv) {
    long runs = 0;
    unsigned seed = 1;
    std::size_t maxLen = 4096;
    std::vector<std::vector<std::uint8_t>> corpus;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a.rfind("-runs=", 0) == 0)
            runs = std::atol(a.c_str() + 6);
        else if (a.rfind("-seed=", 0) == 0)
            seed = static_cast<unsigned>(std::atol(a.c_str() + 6));
        else if (a.rfind("-max_len=", 0) == 0)
            maxLen = static_cast<std::size_t>(std::atol(a.c_str() + 9));
        else if (a.rfind("-seed_inputs=", 0) == 0) {
            std::string list = a.substr(13);
            for (std::size_t at = 0; at < list.size();) {
                // With no comma left, find returns npos and min clamps it to the end of the list:
                // "a,b" gives the pieces 0-1 and 2-3, then at is 4 and the loop stops. Empty names
                // between commas are skipped.
                std::size_t comma = std::min(list.find(',', at), list.size());
                if (comma > at) corpus.push_back(load(list.substr(at, comma - at)));
                at = comma + 1;
            }
        } else if (a[0] == '-')
            continue; // other libFuzzer flags mean nothing here
        else if (std::filesystem::is_directory(a))
            for (auto& e : std::filesystem::directory_iterator(a)) corpus.push_back(load(e.path()));
        else
            corpus.push_back(load(a));
    }
    for (auto& c : corpus) LLVMFuzzerTestOneInput(c.data(), c.size());
    // Keeps the modulo below from dividing by zero. Added after the replay, the empty input serves
    // only as a base for mutations.
    if (corpus.empty()) corpus.emplace_back();
    // A repeat needs the corpus in the same order too, and directory_iterator promises none for a
    // folder.
    std::mt19937 rng(seed);
    for (long r = 0; r < runs; ++r) {
        std::vector<std::uint8_t> in = corpus[rng() % corpus.size()];
        // One to eight edits on a copy; on an empty input only the insertion has an effect.
        for (unsigned m = 1 + rng() % 8; m > 0; --m) {
            switch (rng() % 4) {
            case 0:
                if (!in.empty())
                    in[rng() % in.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
                break;
            case 1:
                if (!in.empty()) in[rng() % in.size()] = static_cast<std::uint8_t>(rng());
                break;
            case 2:
                // maxLen stops growth only: a longer input from the corpus is not cut.
                if (in.size() < maxLen)
                    in.insert(in.begin() + static_cast<long>(in.empty() ? 0 : rng() % in.size()),
                              static_cast<std::uint8_t>(rng()));
                break;
            default:
                if (!in.empty()) in.erase(in.begin() + static_cast<long>(rng() % in.size()));
            }
        }
        LLVMFuzzerTestOneInput(in.data(), in.size());
        // About one mutant in 16 joins the corpus, chosen by chance and not by coverage, so edits
        // can pile up past eight.
        if (rng() % 16 == 0) corpus.push_back(in);
    }
    // Reached only if no input aborted, since the targets report a failed check through
    // std::abort.
    std::printf("Done %ld runs\n", runs);
    return 0;
}
