// Huge pages under large arrays that are about to be written whole: the
// first touch of a huge page costs far less than that of the small pages
// it stands for, and an array written whole holds no more memory either
// way. Only a hint: where the system has no huge pages to give, nothing
// changes.
#pragma once

#include <cstddef>

namespace orv {

// Asks for huge pages under the whole huge pages that lie inside the
// `bytes` at `p`, none of them written yet.
void adviseHugePages(void *p, std::size_t bytes);

} // namespace orv
