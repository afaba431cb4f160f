// What the data layer gives for one input of the fuzz target, in a form a
// test can compare: whether the bytes were refused (and the error number),
// or the names the names query gave and what each lookup gave.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fuzzanswer {

struct Answer {
    bool refused = false;
    long error = 0; // the ComError number when refused
    // The names query's rows: a row's name, as the window converts it, and
    // whether its ID could be read; "E" last when the query failed.
    std::vector<std::string> names;
    // One entry per ID looked up, in increasing ID order:
    // "ID=status/related/family", related being the number of related names
    // or "E" for the lookup message (a ComError), "-" when no related names
    // were asked for (status other than 1 and 2); family "E" likewise, else
    // its length.
    std::vector<std::string> lookups;
};

// Runs `data` through the data layer as the fuzz target does: open, the
// names query to its end, and the lookups of the first, middle and last IDs
// and of IDs no file should hold. Throws only what the data layer throws
// besides ComError (a finding).
Answer run(const std::uint8_t *data, std::size_t size);

// One line that tells answers apart: "refused 0x80004005", or "names N
// sha256:<first 16 hex digits of the names joined by newlines> lookups ...".
std::string summary(const Answer &answer);

} // namespace fuzzanswer
