#pragma once
// The engine-wide random generator. The app never seeds it; tests and --seed may.
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace zv {

class Random {
  public:
    static void Seed(std::uint64_t seed);
    // Uniform integer with min <= r < maxExclusive (min when the range is empty).
    static int Range(int min, int maxExclusive);
    // Uniform float in [min, max].
    static float Range(float min, float max);
    static float Value();  // [0, 1]
    static std::mt19937_64& Generator();

    // Forward Fisher-Yates: for i = 0..n-1 swap i with a uniform r in [i, n).
    template <class T>
    static void Shuffle(std::vector<T>& list) {
        const int n = static_cast<int>(list.size());
        for (int i = 0; i < n; ++i) {
            const int r = Range(i, n);
            std::swap(list[static_cast<std::size_t>(i)], list[static_cast<std::size_t>(r)]);
        }
    }
};

}  // namespace zv
