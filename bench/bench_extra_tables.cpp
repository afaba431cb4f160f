// The time to open a name list that holds, beside Taxa and Relación, a wide
// extra table of Yes/No columns that no query reads: read at once with
// every other table (a connection that names no tables), and left unread
// (the program's connection, which names Taxa and Relación). The list is
// the sample, its Bibliografía made the wide table in memory.
//
// usage: bench_extra_tables [SAMPLE.mdb]   (default: data/sample.mdb)
#include "../tests/CraftedDatabase.h"
#include "CadenaConexion.h"
#include "sql/Connection.h"
#include "sql/Recordset.h"

#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

QByteArray wideList(const QByteArray &sample, int columns, int rows)
{
    const QByteArray wide = crafted::withYesNoColumns(sample, "Bibliografía", columns);
    if (wide.isEmpty())
        return {};
    std::vector<crafted::Row> r(static_cast<std::size_t>(rows));
    for (std::size_t i = 0; i < r.size(); ++i)
        r[i]["c" + std::to_string(i % static_cast<std::size_t>(columns))] = std::int64_t(1);
    return crafted::withRows(wide, {{"Bibliografía", r}});
}

// The best of five openings and first names query, in milliseconds; -1
// when the list is refused.
double openMs(const std::string &bytes, bool named)
{
    double best = 1e300;
    for (int i = 0; i < 5; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        try {
            orv::Connection c;
            if (named)
                c.ReadTablesAtOnce(CadenaConexion::tablas());
            c.OpenBuffer(bytes);
            orv::Recordset rs;
            rs.Open("SELECT Taxa.ID FROM Taxa", c);
        } catch (const std::exception &) {
            return -1;
        }
        best = std::min(best,
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
    }
    return best;
}

int run(int argc, char *argv[])
{
    QFile f(QString::fromLocal8Bit(argc > 1 ? argv[1] : ORV_SAMPLE));
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argc > 1 ? argv[1] : ORV_SAMPLE);
        return 1;
    }
    const QByteArray sample = f.readAll();
    const double plain = openMs(sample.toStdString(), true);
    std::printf("%-34s %10.1f ms\n", "sample, program's tables", plain);
    const struct {
        int columns, rows;
    } sizes[] = {{100, 250000}, {50, 500000}};
    for (const auto &s : sizes) {
        const QByteArray list = wideList(sample, s.columns, s.rows);
        if (list.isEmpty()) {
            std::fprintf(stderr, "cannot make the list\n");
            return 1;
        }
        const std::string bytes = list.toStdString();
        std::printf("extra table %d x %d Yes/No (%lld bytes)\n", s.columns, s.rows,
            static_cast<long long>(bytes.size()));
        std::printf("  %-32s %10.1f ms\n", "every table read at open", openMs(bytes, false));
        std::printf("  %-32s %10.1f ms   target: within 5 ms of the sample's %.1f ms\n",
            "program's tables only", openMs(bytes, true), plain);
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    try {
        return run(argc, argv);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
    return 1;
}
