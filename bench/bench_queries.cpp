// Timings of the database services on the large name lists: the start-up
// path (open the file and read the names query to its last row), split into
// its parts (reading the Jet table, sorting the names, stepping SQLite), and
// the lookups that one selected name costs.
//
// The files: names-40k.mdb from the test data, names-1m.mdb from
// ORV_LARGE_DATA (skipped when absent). Beside them, lists made in memory:
// rows that all join (the synonyms query stopped by its limits) and a
// correct name with many long synonyms (a heavy lookup that must finish).
#include "../tests/NameTables.h"
#include "CadenaConexion.h"
#include "Consultas.h"
#include "jet/ComError.h"
#include "jet/JetCollation.h"
#include "jet/JetFile.h"
#include "jet/TableData.h"
#include "sql/Connection.h"
#include "sql/Recordset.h"

#include <QString>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace orv;

namespace {

std::string pathOf(const std::string &file)
{
    std::string test = std::string(ORV_TEST_DATA "/") + file;
    if (std::filesystem::exists(test))
        return test;
    return std::string(ORV_LARGE_DATA "/") + file;
}

std::string connectionString(const std::string &file)
{
    return CadenaConexion::construir(QString::fromLocal8Bit(pathOf(file).c_str()), QString());
}

bool present(benchmark::State &state, const std::string &file)
{
    if (std::filesystem::exists(pathOf(file)))
        return true;
    state.SkipWithError(("missing " + pathOf(file)).c_str());
    return false;
}

// The program's own query texts.
const std::string kNames = Consultas::Nombres();
std::string statusQuery(long id)
{
    return Consultas::Estatus(static_cast<std::int32_t>(id));
}
std::string familyQuery(long id)
{
    return Consultas::Familia(static_cast<std::int32_t>(id));
}
std::string synonymsQuery(long id)
{
    return Consultas::Sinonimos(static_cast<std::int32_t>(id));
}
std::string correctNamesQuery(long id)
{
    return Consultas::Validos(static_cast<std::int32_t>(id));
}

// Reads every row of the names query as the start-up does; the row count.
std::size_t readNames(Connection &c)
{
    Recordset rs;
    rs.Open(kNames, c);
    std::size_t rows = 0;
    for (; !rs.Eof(); rs.MoveNext()) {
        Value id = rs.Fields(0);
        Value name = rs.Fields(1);
        benchmark::DoNotOptimize(id);
        benchmark::DoNotOptimize(name);
        ++rows;
    }
    rs.Close();
    return rows;
}

// Column 0 of every row, read as a list is read.
std::size_t readList(Connection &c, const std::string &sql)
{
    Recordset rs;
    rs.Open(sql, c);
    std::size_t rows = 0;
    for (; !rs.Eof(); rs.MoveNext()) {
        Value v = rs.Fields(0);
        benchmark::DoNotOptimize(v);
        ++rows;
    }
    rs.Close();
    return rows;
}

// One open connection per file, with its indexes warm, shared by the lookup
// benchmarks.
Connection &warmConnection(const std::string &file)
{
    static std::map<std::string, std::unique_ptr<Connection>> open;
    auto &c = open[file];
    if (!c) {
        c = std::make_unique<Connection>();
        c->Open(connectionString(file));
        readNames(*c);
        readList(*c, synonymsQuery(1));
        readList(*c, correctNamesQuery(1));
    }
    return *c;
}

// IDs that take part in links, as synonym (column 0) or correct name (1).
std::vector<long> linkedIds(Connection &c, const char *column)
{
    Recordset rs;
    rs.Open(std::string("SELECT Relación.[") + column + "] FROM Relación LIMIT 4096", c);
    std::vector<long> ids;
    for (; !rs.Eof(); rs.MoveNext())
        ids.push_back(static_cast<long>(rs.Fields(0).integer()));
    return ids;
}

// The start-up path as a whole: open, then the names query to its last row.
void BM_OpenAndReadNames(benchmark::State &state, const std::string &file)
{
    if (!present(state, file))
        return;
    std::size_t rows = 0;
    for (auto _ : state) {
        Connection c;
        c.Open(connectionString(file));
        rows = readNames(c);
    }
    state.counters["rows"] = static_cast<double>(rows);
}

// Part 1: reading the file (every table, in parallel) and setting up SQLite.
void BM_Open(benchmark::State &state, const std::string &file)
{
    if (!present(state, file))
        return;
    for (auto _ : state) {
        Connection c;
        c.Open(connectionString(file));
    }
}

// Part 1 alone for the one large table: the Jet reader on Taxa.
void BM_JetReadTaxa(benchmark::State &state, const std::string &file)
{
    if (!present(state, file))
        return;
    for (auto _ : state) {
        auto jet = JetFile::open(pathOf(file), "");
        TableData t = jet->readTable("Taxa");
        benchmark::DoNotOptimize(t.rowCount());
    }
}

// Part 2: the names in the engine's order.
void BM_SortNames(benchmark::State &state, const std::string &file)
{
    if (!present(state, file))
        return;
    auto jet = JetFile::open(pathOf(file), "");
    const TableData t = jet->readTable("Taxa");
    const ColumnData &names = t.columns()[static_cast<std::size_t>(t.findColumn("Taxa"))];
    for (auto _ : state) {
        auto order = JetCollation::general().sortedOrder(names);
        benchmark::DoNotOptimize(order.data());
    }
}

// Part 3: the names query once the order is known: SQLite stepping and
// Fields.
void BM_StepNames(benchmark::State &state, const std::string &file)
{
    if (!present(state, file))
        return;
    Connection &c = warmConnection(file);
    std::size_t rows = 0;
    for (auto _ : state)
        rows = readNames(c);
    state.counters["rows"] = static_cast<double>(rows);
}

// The first lookup after open, which builds the indexes it needs.
void BM_FirstLookup(benchmark::State &state, const std::string &file)
{
    if (!present(state, file))
        return;
    for (auto _ : state) {
        state.PauseTiming();
        auto c = std::make_unique<Connection>();
        c->Open(connectionString(file));
        state.ResumeTiming();
        benchmark::DoNotOptimize(readList(*c, statusQuery(12345)));
        benchmark::DoNotOptimize(readList(*c, synonymsQuery(12345)));
        benchmark::DoNotOptimize(readList(*c, familyQuery(12345)));
        state.PauseTiming();
        c.reset();
        state.ResumeTiming();
    }
}

void BM_StatusQuery(benchmark::State &state, const std::string &file)
{
    if (!present(state, file))
        return;
    Connection &c = warmConnection(file);
    const std::vector<long> ids = linkedIds(c, "IDsinónimo");
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(readList(c, statusQuery(ids[i++ % ids.size()])));
}

void BM_FamilyQuery(benchmark::State &state, const std::string &file)
{
    if (!present(state, file))
        return;
    Connection &c = warmConnection(file);
    const std::vector<long> ids = linkedIds(c, "IDsinónimo");
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(readList(c, familyQuery(ids[i++ % ids.size()])));
}

void BM_SynonymsQuery(benchmark::State &state, const std::string &file)
{
    if (!present(state, file))
        return;
    Connection &c = warmConnection(file);
    const std::vector<long> ids = linkedIds(c, "IDválido");
    std::size_t i = 0, rows = 0;
    for (auto _ : state)
        rows += readList(c, synonymsQuery(ids[i++ % ids.size()]));
    state.counters["rows/query"]
        = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kAvgIterations);
}

void BM_CorrectNamesQuery(benchmark::State &state, const std::string &file)
{
    if (!present(state, file))
        return;
    Connection &c = warmConnection(file);
    const std::vector<long> ids = linkedIds(c, "IDsinónimo");
    std::size_t i = 0, rows = 0;
    for (auto _ : state)
        rows += readList(c, correctNamesQuery(ids[i++ % ids.size()]));
    state.counters["rows/query"]
        = benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kAvgIterations);
}

// What one selected name costs: status, the related names, the family.
void BM_LookupOfOneName(benchmark::State &state, const std::string &file)
{
    if (!present(state, file))
        return;
    Connection &c = warmConnection(file);
    const std::vector<long> ids = linkedIds(c, "IDsinónimo");
    std::size_t i = 0;
    for (auto _ : state) {
        const long id = ids[i++ % ids.size()];
        benchmark::DoNotOptimize(readList(c, statusQuery(id)));
        benchmark::DoNotOptimize(readList(c, correctNamesQuery(id)));
        benchmark::DoNotOptimize(readList(c, familyQuery(id)));
    }
}

// Taxa with `rows` rows of ID 1 and one name of `length` characters (status
// 2), and Relación with `links` rows (1, 1); with `sound`, each row its own
// ID and name instead, all synonyms of ID 0 through one link each.
std::vector<std::shared_ptr<const TableData>> madeList(int rows, int links, int length, bool sound)
{
    testsupport::NameTables list;
    for (int i = 0; i < rows; ++i) {
        std::string name = sound ? "Quercus " + std::to_string(100000 + (i * 7919) % rows) : "Q";
        name.resize(static_cast<std::size_t>(length), 'a');
        list.name(sound ? i : 1, name, 2);
    }
    for (int i = 0; i < links; ++i)
        list.link(sound ? i + 1 : 1, sound ? 0 : 1);
    return list.tables();
}

// The synonyms query on rows that all join (rows * links * rows rows of one
// name): the time until it is stopped, the lookup message's delay.
void BM_RowsThatAllJoin(benchmark::State &state)
{
    const int rows = static_cast<int>(state.range(0)), links = static_cast<int>(state.range(1));
    Connection c;
    c.OpenTables(madeList(rows, links, static_cast<int>(state.range(2)), false));
    std::size_t stopped = 0;
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(readList(c, synonymsQuery(1)));
        } catch (const ComError &) {
            ++stopped;
        }
    }
    state.counters["stopped"]
        = benchmark::Counter(static_cast<double>(stopped), benchmark::Counter::kAvgIterations);
}

// A correct name with `synonyms` synonyms of `length` characters, sorted.
void BM_ManySynonyms(benchmark::State &state)
{
    const int synonyms = static_cast<int>(state.range(0));
    Connection c;
    c.OpenTables(madeList(synonyms + 1, synonyms, static_cast<int>(state.range(1)), true));
    std::size_t rows = 0;
    for (auto _ : state)
        rows = readList(c, synonymsQuery(0));
    state.counters["rows"] = static_cast<double>(rows);
}

} // namespace

BENCHMARK(BM_RowsThatAllJoin)
    ->Args({100, 13, 255})
    ->Args({100, 13, 4000})
    ->Args({1428, 2568, 6})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManySynonyms)
    ->Args({1000, 255})
    ->Args({10000, 255})
    ->Args({50000, 30})
    ->Unit(benchmark::kMillisecond);

#define ORV_LARGE(fn, iterations)                                                                  \
    BENCHMARK_CAPTURE(fn, names_40k, std::string("names-40k.mdb"))->Unit(benchmark::kMillisecond); \
    BENCHMARK_CAPTURE(fn, names_1m, std::string("names-1m.mdb"))                                   \
        ->Unit(benchmark::kMillisecond)                                                            \
        ->Iterations(iterations)

#define ORV_LOOKUP(fn)                                                                             \
    BENCHMARK_CAPTURE(fn, names_40k, std::string("names-40k.mdb"))->Unit(benchmark::kMicrosecond); \
    BENCHMARK_CAPTURE(fn, names_1m, std::string("names-1m.mdb"))->Unit(benchmark::kMicrosecond)

ORV_LARGE(BM_OpenAndReadNames, 5);
ORV_LARGE(BM_Open, 5);
ORV_LARGE(BM_JetReadTaxa, 5);
ORV_LARGE(BM_SortNames, 5);
ORV_LARGE(BM_StepNames, 5);
ORV_LARGE(BM_FirstLookup, 3);
ORV_LOOKUP(BM_StatusQuery);
ORV_LOOKUP(BM_FamilyQuery);
ORV_LOOKUP(BM_SynonymsQuery);
ORV_LOOKUP(BM_CorrectNamesQuery);
ORV_LOOKUP(BM_LookupOfOneName);

BENCHMARK_MAIN();
