// The misspellings the checker's benchmarks make: one edit inside a word.
#pragma once

#include <random>
#include <string>
#include <utility>

// One edit inside `w` (at least three letters; never its first letter or
// its last): a letter changed, left out, doubled, or swapped with the next.
inline std::string unaFalta(std::string w, std::mt19937 &rng)
{
    const std::size_t k = 1 + rng() % (w.size() - 2);
    switch (rng() % 4) {
    case 0:
        w[k] = w[k] == 'e' ? 'i' : 'e';
        break;
    case 1:
        w.erase(k, 1);
        break;
    case 2:
        w.insert(k, 1, w[k]);
        break;
    default:
        std::swap(w[k], w[k + 1]);
        break;
    }
    return w;
}
