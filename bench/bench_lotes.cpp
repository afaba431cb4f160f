// The batch window on a large name list: 10,000 of its names (a tenth of
// them misspelt) in an .xlsx workbook, opened in orvendal-lotes (offscreen)
// and checked to the last row, against orvendal-verificar on the same
// workbook in the same process; and the window's longest stall while it checks: the
// largest gap between the ticks of a 10 ms timer on its thread, each of
// which asks the table to repaint, and between two repaints of the table.
//
// usage: bench_lotes [DATABASE [NAMES]]
//        (default ORV_LARGE_DATA/names-1m.mdb, 10000 names)
#include "CadenaConexion.h"
#include "LibroSalida.h"
#include "ListaNombres.h"
#include "VentanaLotes.h"
#include "Verificador.h"
#include "sql/Connection.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <sstream>

namespace {

class Repintados : public QObject {
public:
    QElapsedTimer reloj;
    qint64 ultimo = -1, mayor = 0;
    int veces = 0;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint) {
            const qint64 t = reloj.elapsed();
            if (ultimo >= 0)
                mayor = std::max(mayor, t - ultimo);
            ultimo = t;
            ++veces;
        }
        return QObject::eventFilter(o, e);
    }
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const std::string base = argc > 1 ? argv[1] : ORV_LARGE_DATA "/names-1m.mdb";
    const std::size_t n = argc > 2 ? std::stoul(argv[2]) : 10000;
    if (!std::filesystem::exists(base)) {
        std::fprintf(stderr, "no list at %s\n", base.c_str());
        return 1;
    }

    // The names: every k-th of the list, every tenth with a letter changed.
    std::vector<std::string> nombres;
    {
        orv::Connection c;
        c.Open(CadenaConexion::construir(QString::fromStdString(base), QString()), {}, {}, -1);
        verificar::ListaNombres lista;
        lista.cargar(c);
        const std::size_t paso = std::max<std::size_t>(1, lista.size() / n);
        for (std::size_t i = 0; i < lista.size() && nombres.size() < n; i += paso) {
            std::string s(lista.nombre(i));
            if (nombres.size() % 10 == 9 && s.size() > 4)
                s[s.size() / 2] = s[s.size() / 2] == 'e' ? 'i' : 'e';
            nombres.push_back(std::move(s));
        }
    }
    QTemporaryDir dir;
    const std::string libro = dir.filePath(QStringLiteral("lista.xlsx")).toStdString();
    {
        verificar::LibroSalida l(libro, std::nullopt);
        l.fila({"Nº", "Nombre científico"});
        for (std::size_t i = 0; i < nombres.size(); ++i) {
            l.fila({std::to_string(i + 1), nombres[i]});
        }
        l.cerrar();
    }
    const UbicacionBase::Base ubicacion{QString::fromStdString(base), QString(),
        QString::fromStdString(std::filesystem::path(base).parent_path().string()),
        QString::fromStdString(base)};

    // The checker, the whole program: open, index, check, write.
    QElapsedTimer reloj;
    reloj.start();
    {
        std::istringstream in;
        std::ostringstream out, err;
        verificar::Entorno e{in, out, err, ubicacion, false};
        if (verificar::ejecutar({"--base", base, "-q", libro}, e) != verificar::kBien) {
            std::fprintf(stderr, "orvendal-verificar: %s", err.str().c_str());
            return 1;
        }
    }
    const double cli = static_cast<double>(reloj.elapsed());

    // The window: open the workbook, check every row.
    lotes::VentanaLotes v(ubicacion);
    v.show();
    Repintados repintados;
    v.findChild<QTableView *>()->viewport()->installEventFilter(&repintados);

    QTimer tic;
    qint64 ultimoTic = -1, mayorTic = 0;
    QElapsedTimer reloj2;
    QWidget *vista = v.findChild<QTableView *>()->viewport();
    QObject::connect(&tic, &QTimer::timeout, [&] {
        vista->update();
        const qint64 t = reloj2.elapsed();
        if (ultimoTic >= 0)
            mayorTic = std::max(mayorTic, t - ultimoTic);
        ultimoTic = t;
    });
    QEventLoop bucle;
    QObject::connect(&v, &lotes::VentanaLotes::corridaTerminada, &bucle, &QEventLoop::quit);
    reloj2.start();
    repintados.reloj.start();
    tic.start(10);
    QTimer::singleShot(0, [&] { v.abrir(QString::fromStdString(libro)); });
    bucle.exec();
    const double ventana = static_cast<double>(reloj2.elapsed());
    tic.stop();
    if (static_cast<std::size_t>(v.modelo().rowCount()) != nombres.size()) {
        std::fprintf(
            stderr, "the window showed %d rows of %zu\n", v.modelo().rowCount(), nombres.size());
        return 1;
    }
    std::printf("names: %zu, list: %s\n", nombres.size(), base.c_str());
    std::printf("orvendal-verificar (.xlsx), whole run:      %8.0f ms\n", cli);
    std::printf("orvendal-lotes (.xlsx), open to last row:  %8.0f ms  (%.2f x; target <= 1.5 x)\n",
        ventana, ventana / cli);
    std::printf("longest gap between 10 ms ticks:          %8lld ms  (target <= 100 ms)\n",
        static_cast<long long>(mayorTic));
    std::printf(
        "longest gap between table repaints:       %8lld ms  (%d repaints; target <= 100 ms)\n",
        static_cast<long long>(repintados.mayor), repintados.veces);
    return 0;
}
