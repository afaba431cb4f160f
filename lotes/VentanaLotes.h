// The batch window: a file opened (button, drag and drop, or the program's
// argument) is read, its sheet and names' column shown and changeable, and
// every row checked on a worker thread with a progress bar and Cancelar;
// the results fill a table as they come, with a filter by tipo and the
// count of each, a row's related names on a double click, and an export to
// .xlsx or CSV. The name list is the window's (settings or program folder)
// unless another is chosen here.
#pragma once

#include "EntradaLote.h"
#include "ModeloResultados.h"
#include "TrabajoLote.h"
#include "UbicacionBase.h"

#include <QMainWindow>

#include <memory>

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;

namespace lotes {

class VentanaLotes : public QMainWindow {
    Q_OBJECT

public:
    explicit VentanaLotes(UbicacionBase::Base base, QWidget *parent = nullptr);

    // Reads and checks `ruta` (both on the worker thread); a file that
    // cannot be read is told in a message box.
    void abrir(const QString &ruta);

    // For tests: the table's model (unfiltered) and whether a run is going.
    const ModeloResultados &modelo() const { return modelo_; }
    bool ocupada() const { return corrida_ != 0; }

signals:
    // A run ended (all rows checked, cancelled or failed).
    void corridaTerminada();

protected:
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dropEvent(QDropEvent *e) override;

private:
    void elegirFichero();
    void elegirLista();
    void exportarResultados();
    void releer(std::optional<std::size_t> hoja, std::optional<std::size_t> columna);
    void leerEnFondo(
        const QString &ruta, std::optional<std::size_t> hoja, std::optional<std::size_t> columna);
    void alLeer(
        int corrida, const std::shared_ptr<const EntradaLote> &entrada, const QString &error);
    void mostrarEntrada();
    void verificarEntrada();
    void cancelar();
    void alTerminar(int corrida, const QString &error);
    void actualizarConteos();
    void mostrarRelacionados(const QModelIndex &indice);
    void ponerOcupada(bool ocupada);

    UbicacionBase::Base base_;
    std::shared_ptr<const EntradaLote> entrada_;
    TrabajoLote trabajo_;
    ModeloResultados modelo_;
    FiltroTipo filtro_;
    int corrida_ = 0;
    bool rellenando_ = false;

    QLabel *fichero_ = nullptr;
    QLabel *lista_ = nullptr;
    QComboBox *hoja_ = nullptr;
    QComboBox *columna_ = nullptr;
    QPushButton *abrir_ = nullptr;
    QPushButton *elegirLista_ = nullptr;
    QPushButton *verificar_ = nullptr;
    QPushButton *cancelar_ = nullptr;
    QPushButton *exportar_ = nullptr;
    QProgressBar *progreso_ = nullptr;
    QComboBox *tipo_ = nullptr;
    QLabel *conteos_ = nullptr;
    QTableView *tabla_ = nullptr;
};

} // namespace lotes
