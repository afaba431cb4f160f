// Finds the first text of a list, in list order, that begins with a given
// text, ignoring case: what the name box completes a typed name with.
//
// "Begins with, ignoring case" means: both texts are case-folded character
// by character with ICU's simple case folding (so a letter and its capital
// match, and ſ matches s, but an accented letter matches only itself and ß
// never matches ss), and the folded prefix equals the folded start of the
// text, UTF-16 code unit by code unit. Simple folding keeps every character
// in its UTF-16 length, so a prefix of n code units matches the first n code
// units of a text, as positions in a QString count them.
//
// The texts are UTF-8, kept by the caller (a TextList); the index holds
// only row numbers, sorted by folded text, and
// a range-minimum table over them, about 4.3 bytes per text in all. A lookup
// is two binary searches for the rows that begin with the prefix and one
// range-minimum query for the smallest row among them. A list already in
// that order (names in the engine's order, as a rule) is found so in one
// pass and needs neither: row i is the i-th in order, and the first of the
// rows that begin with the prefix is the smallest.
//
// Needs: ICU (case folding), orv::parallel for building large indexes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace orv {

// A list of UTF-8 texts kept back to back in one arena: text i is the bytes
// from offsets[r] to offsets[r + 1] of arena, where r is rows[i], or i
// itself when rows is null (so a list may be a column's texts in another
// order). The owner keeps them alive and unchanged while an index built on
// them is used with them.
struct TextList {
    const char *arena = nullptr;
    const std::uint32_t *offsets = nullptr; // ascending
    const std::uint32_t *rows = nullptr; // count values, or null
    std::size_t count = 0;

    std::string_view at(std::size_t i) const
    {
        const std::size_t r = rows ? rows[i] : i;
        return std::string_view(arena + offsets[r], offsets[r + 1] - offsets[r]);
    }
};

class CompletionIndex {
public:
    // Whether `text` begins with `prefix`, ignoring case as described above.
    // Every text begins with the empty prefix. Bytes of `text` that are not
    // valid UTF-8 are read as U+FFFD, one for each maximal ill-formed part
    // (as QString reads them), never refused; a lone surrogate in `prefix`
    // stands for itself.
    static bool beginsWith(std::string_view text, std::u16string_view prefix);

    // beginsWith() against one prefix, folded once for many texts.
    class Prefix {
    public:
        explicit Prefix(std::u16string_view prefix);
        bool begins(std::string_view text) const;

    private:
        std::u16string folded_;
    };

    // The plain scan that the index must agree with: the smallest i whose
    // text begins with `prefix`, or -1 when none does (or the list is empty).
    static int scan(const TextList &texts, std::u16string_view prefix);

    // Orders two texts as the index sorts them: by their case-folded UTF-16
    // code units, a text before the texts that extend it (<0, 0, >0).
    static int compare(std::string_view a, std::string_view b);

    // Indexes `texts`, replacing what was indexed before. Large lists are
    // sorted on up to `threads` threads through orv::parallel (0: as many
    // as the list is worth on the CPUs this process may use); when no
    // thread can be had the work is done on the calling thread. Throws
    // std::bad_alloc when memory runs out, leaving the index empty.
    void build(const TextList &texts, unsigned threads = 0);

    // Forgets the indexed list.
    void clear();

    // The number of texts indexed; 0 when never built or cleared.
    std::size_t size() const { return inOrder_ ? inOrderCount_ : order_.size(); }

    // The rows indexed, each once, in compare() order (equal texts in no
    // particular order). A copy, made for the asking.
    std::vector<std::uint32_t> rows() const;

    // Same answer as scan(texts, prefix), in logarithmic time. `texts` must
    // be the list the index was built on; a list of another length (one that
    // grew since) is answered by scan(), so the answer is never wrong.
    int first(const TextList &texts, std::u16string_view prefix) const;

private:
    std::uint32_t minRow(std::size_t lo, std::size_t hi) const;
    void buildMinima();

    std::vector<std::uint32_t> order_; // rows, by folded text
    std::vector<std::uint32_t> blockMin_; // the smallest row of each block of order_
    std::vector<std::uint32_t> sparse_; // minima of 2^k blocks, level after level
    std::size_t blocks_ = 0; // blocks of order_, the length of each level
    // The list came in compare() order: order_ and the table stay empty.
    bool inOrder_ = false;
    std::size_t inOrderCount_ = 0;
};

} // namespace orv
