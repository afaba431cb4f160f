// What the checker's input reader gives for one input of the fuzz target
// fuzz_entrada, in a form a test can compare.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzentrada {

// Runs `data` through LectorEntrada and the three writers as the fuzz
// target does (its first byte chooses the mode, the delimiter and the size
// of the pieces the rest is read in). Returns "refused <message>" or "rows N
// fields N bad N <encoding> <T|L>[ bom][ crlf] digest <hex>"; aborts on a
// broken rule.
std::string run(const std::uint8_t *data, std::size_t size);

} // namespace fuzzentrada
