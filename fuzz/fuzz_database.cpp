// The fuzz target: any bytes, taken as a database file, go through the data
// layer as the program's start-up and lookups take them. Open must refuse
// the bytes with a ComError or open them; then the names query runs to its
// end and a few IDs (the first, middle and last names, and some that no
// file should hold) are looked up with the status, synonyms, correct-names
// and family queries, every value converted as the window converts it. A
// ComError at any step is an accepted answer; anything else (a crash, a
// hang, an unbounded allocation, another exception) is a finding.
//
// Built by fuzz/CMakeLists.txt as a libFuzzer target, and into
// tst_fuzzreplay, which replays the corpus in tests/data/fuzz-corpus.
#include "Consultas.h"
#include "jet/ComError.h"
#include "sql/Connection.h"
#include "sql/Recordset.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// Runs `query` and hands every row (only the first when `firstOnly`) to
// `read`. A ComError ends the rows.
template <typename Read>
void readRows(orv::Connection &cnn, const std::string &query, bool firstOnly, Read read)
{
    orv::Recordset rs;
    try {
        rs.Open(query, cnn, orv::adOpenKeyset, orv::adLockOptimistic, orv::adCmdText);
        while (!rs.Eof()) {
            read(rs);
            if (firstOnly)
                break;
            rs.MoveNext();
        }
        rs.Close();
    } catch (const orv::ComError &) {
        // A missing table or column, or a row that cannot be read: the
        // window shows its message for these.
    }
}

void lookUp(orv::Connection &cnn, std::int32_t id)
{
    std::int16_t estatus = 0;
    readRows(cnn, Consultas::Estatus(id), true,
        [&](orv::Recordset &rs) { estatus = Consultas::LeerEstatus(rs.Fields("Estatus")); });
    if (estatus == Consultas::kNombreCorrecto)
        readRows(cnn, Consultas::Sinonimos(id), false,
            [](orv::Recordset &rs) { (void)Consultas::LeerTexto(rs.Fields(0)); });
    else if (estatus == Consultas::kSinonimo)
        readRows(cnn, Consultas::Validos(id), false,
            [](orv::Recordset &rs) { (void)Consultas::LeerTexto(rs.Fields(0)); });
    readRows(cnn, Consultas::Familia(id), true,
        [](orv::Recordset &rs) { (void)Consultas::LeerTexto(rs.Fields("Familia")); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    orv::Connection cnn;
    try {
        cnn.OpenBuffer(std::string(reinterpret_cast<const char *>(data), size), std::string());
    } catch (const orv::ComError &) {
        return 0; // refused: the program shows its first message
    }

    std::vector<std::int32_t> ids;
    readRows(cnn, Consultas::Nombres(), false, [&](orv::Recordset &rs) {
        (void)Consultas::LeerTexto(rs.Fields(1));
        bool ok = false;
        const std::int32_t id = Consultas::LeerId(rs.Fields(0), &ok);
        if (ok)
            ids.push_back(id);
    });

    std::vector<std::int32_t> probes = {
        0, -1, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()};
    if (!ids.empty()) {
        probes.push_back(ids.front());
        probes.push_back(ids[ids.size() / 2]);
        probes.push_back(ids.back());
    }
    // Each ID once, as a user would look it up.
    std::sort(probes.begin(), probes.end());
    probes.erase(std::unique(probes.begin(), probes.end()), probes.end());
    for (std::int32_t id : probes)
        lookUp(cnn, id);
    return 0;
}

#ifdef ORV_FUZZ_MUTATOR
// Damage as files are damaged, a page at a time, besides libFuzzer's own
// byte mutations: two pages swapped, the file cut at a page boundary, one
// page's bytes mutated where they are. The page is that of the header's
// version byte (Jet 3: 2048 bytes, else 4096).
extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t *data, std::size_t size, std::size_t maxSize);

extern "C" std::size_t LLVMFuzzerCustomMutator(
    std::uint8_t *data, std::size_t size, std::size_t maxSize, unsigned int seed)
{
    std::minstd_rand random(seed);
    const std::size_t page = size > 0x14 && data[0x14] == 0 ? 2048 : 4096;
    const std::size_t pages = size / page;
    switch (pages < 2 ? 0 : random() % 5) {
    case 1: {
        const std::size_t a = random() % pages, b = random() % pages;
        for (std::size_t i = 0; i < page; ++i)
            std::swap(data[a * page + i], data[b * page + i]);
        return size;
    }
    case 2:
        return (1 + random() % (pages - 1)) * page;
    case 3: {
        const std::size_t at = (1 + random() % (pages - 1)) * page;
        LLVMFuzzerMutate(data + at, page, page);
        return size;
    }
    default:
        return LLVMFuzzerMutate(data, size, maxSize);
    }
}
#endif
