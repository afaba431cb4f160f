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
// tst_fuzzreplay, which replays the corpus in tests/data/fuzz-corpus and
// compares each answer (fuzzanswer::run) with the one recorded for it.
#include "Consultas.h"
#include "FuzzAnswer.h"
#include "jet/ComError.h"
#include "sql/Connection.h"
#include "sql/Recordset.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// Runs `query` and hands every row (only the first when `firstOnly`) to
// `read`. False when a ComError ended the rows.
template <typename Read>
bool readRows(orv::Connection &cnn, const std::string &query, bool firstOnly, Read read)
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
        return true;
    } catch (const orv::ComError &) {
        // A missing table or column, or a row that cannot be read: the
        // window shows its message for these.
        return false;
    }
}

std::string lookUp(orv::Connection &cnn, std::int32_t id)
{
    std::int16_t estatus = 0;
    readRows(cnn, Consultas::Estatus(id), true,
        [&](orv::Recordset &rs) { estatus = Consultas::LeerEstatus(rs.Fields("Estatus")); });
    std::string related = "-";
    std::size_t count = 0;
    auto countRow = [&](orv::Recordset &rs) {
        (void)Consultas::LeerTexto(rs.Fields(0));
        ++count;
    };
    if (estatus == Consultas::kNombreCorrecto)
        related = readRows(cnn, Consultas::Sinonimos(id), false, countRow) ? std::to_string(count)
                                                                           : "E";
    else if (estatus == Consultas::kSinonimo)
        related
            = readRows(cnn, Consultas::Validos(id), false, countRow) ? std::to_string(count) : "E";
    qsizetype family = 0;
    const bool familyRead = readRows(cnn, Consultas::Familia(id), true,
        [&](orv::Recordset &rs) { family = Consultas::LeerTexto(rs.Fields("Familia")).size(); });
    return std::to_string(id) + "=" + std::to_string(estatus) + "/" + related + "/"
        + (familyRead ? std::to_string(family) : std::string("E"));
}

} // namespace

namespace fuzzanswer {

Answer run(const std::uint8_t *data, std::size_t size)
{
    Answer answer;
    orv::Connection cnn;
    try {
        cnn.OpenBuffer(std::string(reinterpret_cast<const char *>(data), size), std::string());
    } catch (const orv::ComError &e) {
        answer.refused = true; // the program shows its first message
        answer.error = e.number();
        return answer;
    }

    std::vector<std::int32_t> ids;
    const bool namesRead = readRows(cnn, Consultas::Nombres(), false, [&](orv::Recordset &rs) {
        const QString name = Consultas::LeerTexto(rs.Fields(1));
        bool ok = false;
        const std::int32_t id = Consultas::LeerId(rs.Fields(0), &ok);
        if (ok)
            ids.push_back(id);
        answer.names.push_back(name.toStdString() + (ok ? "" : "\t(no ID)"));
    });
    if (!namesRead)
        answer.names.push_back("E");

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
        answer.lookups.push_back(lookUp(cnn, id));
    return answer;
}

std::string summary(const Answer &answer)
{
    if (answer.refused) {
        char hex[16];
        std::snprintf(
            hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(answer.error) & 0xffffffffUL);
        return std::string("refused ") + hex;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const std::string &name : answer.names) {
        hash.addData(QByteArrayView(name.data(), static_cast<qsizetype>(name.size())));
        hash.addData(QByteArrayView("\n", 1));
    }
    std::string out = "names " + std::to_string(answer.names.size())
        + " sha256:" + hash.result().toHex().left(16).toStdString() + " lookups";
    for (const std::string &l : answer.lookups)
        out += " " + l;
    return out;
}

} // namespace fuzzanswer

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    (void)fuzzanswer::run(data, size);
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
