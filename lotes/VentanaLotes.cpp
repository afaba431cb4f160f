/*
 * Lets the user open a list, check it, watch the results arrive, filter them and export them.
 * Opening a file, or choosing another sheet or column, goes through leerEnFondo to the worker;
 * alLeer then takes the rows, fills the controls and starts the check with verificarEntrada.
 * Blocks of results go into modelo_, which the table shows through filtro_, until alTerminar or
 * cancelar closes the run. corrida_ holds the number of the run awaited, 0 when there is none, and
 * signals with another number are ignored.
 */
#include "VentanaLotes.h"

#include "ErrorLibro.h"
#include "ExportarLote.h"

#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

namespace lotes {

namespace {

const QString kTitulo = QStringLiteral("Verificar una lista de nombres");
const QStringList kTipos
    = {QStringLiteral("exacto"), QStringLiteral("sin_autor"), QStringLiteral("aproximado"),
        QStringLiteral("parcial"), QStringLiteral("ambiguo"), QStringLiteral("ninguno")};

// The buddy lets the letter marked with & in the label move the focus to `para`, which must
// therefore exist before its label.
QLabel *etiqueta(const QString &texto, QWidget *para)
{
    auto *l = new QLabel(texto);
    l->setBuddy(para);
    return l;
}

} // namespace

VentanaLotes::VentanaLotes(UbicacionBase::Base base, QWidget *parent)
    : QMainWindow(parent)
    , base_(std::move(base))
{
    setWindowTitle(kTitulo);
    setAcceptDrops(true);
    // The table sees only the proxy, so its row numbers differ from the model's while a filter is
    // on; mostrarRelacionados maps them back.
    filtro_.setSourceModel(&modelo_);

    // Widgets are made without a parent here and below; the layouts and setCentralWidget hand them
    // to the window, which then deletes them.
    auto *central = new QWidget;
    auto *v = new QVBoxLayout(central);
    auto *rejilla = new QGridLayout;
    v->addLayout(rejilla);

    abrir_ = new QPushButton(QStringLiteral("&Abrir…"));
    abrir_->setShortcut(QKeySequence::Open);
    fichero_ = new QLabel(QStringLiteral("Abra una lista de nombres (CSV, TSV, .xlsx u .ods) o "
                                         "arrástrela a esta ventana."));
    fichero_->setAccessibleDescription(QStringLiteral("Fichero"));
    rejilla->addWidget(abrir_, 0, 0);
    rejilla->addWidget(fichero_, 0, 1, 1, 4);

    elegirLista_ = new QPushButton(QStringLiteral("Elegir &lista…"));
    lista_ = new QLabel(base_.archivo);
    lista_->setAccessibleDescription(QStringLiteral("Lista de nombres"));
    rejilla->addWidget(elegirLista_, 1, 0);
    rejilla->addWidget(lista_, 1, 1, 1, 4);

    hoja_ = new QComboBox;
    hoja_->setAccessibleName(QStringLiteral("Hoja"));
    hoja_->setAccessibleDescription(QStringLiteral("Hoja"));
    columna_ = new QComboBox;
    columna_->setAccessibleName(QStringLiteral("Columna de los nombres"));
    columna_->setAccessibleDescription(QStringLiteral("Columna de los nombres"));
    verificar_ = new QPushButton(QStringLiteral("&Verificar"));
    auto *fila2 = new QHBoxLayout;
    fila2->addWidget(etiqueta(QStringLiteral("&Hoja:"), hoja_));
    fila2->addWidget(hoja_, 1);
    fila2->addWidget(etiqueta(QStringLiteral("C&olumna:"), columna_));
    fila2->addWidget(columna_, 1);
    fila2->addWidget(verificar_);
    v->addLayout(fila2);

    progreso_ = new QProgressBar;
    progreso_->setAccessibleName(QStringLiteral("Progreso"));
    // A range of 0 to 1 at value 0 shows an empty bar at rest, while 0 to 0 would show Qt's busy
    // bar.
    progreso_->setRange(0, 1);
    progreso_->setValue(0);
    cancelar_ = new QPushButton(QStringLiteral("&Cancelar"));
    auto *fila3 = new QHBoxLayout;
    fila3->addWidget(progreso_, 1);
    fila3->addWidget(cancelar_);
    v->addLayout(fila3);

    tipo_ = new QComboBox;
    tipo_->setAccessibleName(QStringLiteral("Filtrar por tipo"));
    tipo_->setAccessibleDescription(QStringLiteral("Filtrar por tipo"));
    // Each entry carries its tipo as data, apart from its text, because actualizarConteos rewrites
    // the text with a count. The empty data of this first one makes FiltroTipo accept every row.
    tipo_->addItem(QStringLiteral("Todos"), QString());
    for (const QString &t : kTipos)
        tipo_->addItem(t, t);
    conteos_ = new QLabel;
    conteos_->setAccessibleDescription(QStringLiteral("Recuento por tipo"));
    exportar_ = new QPushButton(QStringLiteral("&Exportar…"));
    exportar_->setShortcut(QKeySequence(QStringLiteral("Ctrl+E")));
    auto *fila4 = new QHBoxLayout;
    fila4->addWidget(etiqueta(QStringLiteral("&Tipo:"), tipo_));
    fila4->addWidget(tipo_);
    fila4->addWidget(conteos_, 1);
    fila4->addWidget(exportar_);
    v->addLayout(fila4);

    tabla_ = new QTableView;
    tabla_->setAccessibleName(QStringLiteral("Resultados"));
    tabla_->setModel(&filtro_);
    tabla_->setSelectionBehavior(QAbstractItemView::SelectRows);
    tabla_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab then leaves the table instead of going from cell to cell, so the other controls can be
    // reached from the keyboard.
    tabla_->setTabKeyNavigation(false);
    tabla_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    tabla_->horizontalHeader()->setDefaultSectionSize(150);
    // One height taken from the font serves all rows, so none has to be measured by its contents.
    tabla_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    tabla_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    v->addWidget(tabla_, 1);
    setCentralWidget(central);
    statusBar();
    resize(1100, 700);

    connect(abrir_, &QPushButton::clicked, this, &VentanaLotes::elegirFichero);
    connect(elegirLista_, &QPushButton::clicked, this, &VentanaLotes::elegirLista);
    connect(verificar_, &QPushButton::clicked, this, &VentanaLotes::verificarEntrada);
    connect(cancelar_, &QPushButton::clicked, this, &VentanaLotes::cancelar);
    connect(exportar_, &QPushButton::clicked, this, &VentanaLotes::exportarResultados);
    // activated comes only from a choice by the user, not from setCurrentIndex. No column is
    // passed, so leerEntrada is not held to the one used for the former sheet.
    connect(hoja_, &QComboBox::activated, this,
        [this](int i) { releer(static_cast<std::size_t>(i), std::nullopt); });
    // A table read as text has no sheets, so none is passed for it.
    connect(columna_, &QComboBox::activated, this, [this](int i) {
        releer(
            entrada_ && entrada_->libro ? std::optional<std::size_t>(entrada_->hoja) : std::nullopt,
            static_cast<std::size_t>(i));
    });
    connect(tipo_, &QComboBox::currentIndexChanged, this,
        [this](int i) { filtro_.elegir(tipo_->itemData(i).toString()); });
    connect(tabla_, &QTableView::activated, this, &VentanaLotes::mostrarRelacionados);
    connect(&modelo_, &ModeloResultados::conteosCambiados, this, &VentanaLotes::actualizarConteos);
    // A signal may already be waiting in the window's queue when its run is cancelled or replaced,
    // so the number is compared on arrival, here and in the handlers below.
    connect(&trabajo_, &TrabajoLote::aviso, this, [this](int corrida, const QString &texto) {
        if (corrida == corrida_)
            statusBar()->showMessage(texto);
    });
    connect(&trabajo_, &TrabajoLote::listaCargada, this, [this](int corrida, qint64 nombres) {
        if (corrida == corrida_)
            statusBar()->showMessage(QStringLiteral("Verificando contra ")
                + UbicacionBase::resumen(nombres, base_.archivo) + QStringLiteral("…"));
    });
    connect(&trabajo_, &TrabajoLote::resultados, this,
        [this](int corrida, qint64 inicio, const QList<QStringList> &filas) {
            if (corrida != corrida_)
                return;
            modelo_.anadir(inicio, filas);
            // Blocks arrive in input order without gaps, so the row count is also the number of
            // names done.
            progreso_->setValue(static_cast<int>(modelo_.rowCount()));
        });
    connect(&trabajo_, &TrabajoLote::leida, this, &VentanaLotes::alLeer);
    connect(&trabajo_, &TrabajoLote::terminado, this, &VentanaLotes::alTerminar);
    // These two calls use the buttons, the filter and the count label, so they come after all of
    // them are made.
    ponerOcupada(false);
    actualizarConteos();
}

void VentanaLotes::dragEnterEvent(QDragEnterEvent *e)
{
    // value(0) gives an empty URL for an empty list, where first() would not be allowed.
    if (e->mimeData()->hasUrls() && e->mimeData()->urls().value(0).isLocalFile())
        e->acceptProposedAction();
}

void VentanaLotes::dropEvent(QDropEvent *e)
{
    const QList<QUrl> urls = e->mimeData()->urls();
    // Of several files dropped together, only the first is opened.
    if (!urls.isEmpty() && urls.first().isLocalFile()) {
        e->acceptProposedAction();
        abrir(urls.first().toLocalFile());
    }
}

void VentanaLotes::elegirFichero()
{
    const QString ruta = QFileDialog::getOpenFileName(this,
        QStringLiteral("Abrir una lista de nombres"), QString(),
        QStringLiteral(
            "Listas de nombres (*.xlsx *.ods *.csv *.tsv *.txt);;Todos los ficheros (*)"));
    if (!ruta.isEmpty())
        abrir(ruta);
}

void VentanaLotes::elegirLista()
{
    const QString ruta = QFileDialog::getOpenFileName(this,
        QStringLiteral("Elegir la lista de nombres"), QFileInfo(base_.archivo).absolutePath(),
        QStringLiteral("Bases de datos de Access (*.mdb);;Todos los ficheros (*)"));
    if (ruta.isEmpty())
        return;
    // ruta is the path the worker opens, archivo the one shown to the user and carpeta the folder
    // named when the list is not available; the three must change together.
    base_.ruta = ruta;
    base_.archivo = ruta;
    base_.carpeta = QFileInfo(ruta).absolutePath();
    lista_->setText(ruta);
    // Starting a check raises the run number, so one still in progress against the former list is
    // replaced.
    if (entrada_)
        verificarEntrada();
}

void VentanaLotes::abrir(const QString &ruta)
{
    leerEnFondo(ruta, std::nullopt, std::nullopt);
}

void VentanaLotes::releer(std::optional<std::size_t> hoja, std::optional<std::size_t> columna)
{
    // There is nothing to read again before the first file. rellenando_ is set while
    // mostrarEntrada fills the combos, so that filling them cannot start another read.
    if (entrada_ && !rellenando_)
        leerEnFondo(entrada_->ruta, hoja, columna);
}

// The file is read on the worker thread, so a large one never stops the
// window; its rows are then checked there too.
void VentanaLotes::leerEnFondo(
    const QString &ruta, std::optional<std::size_t> hoja, std::optional<std::size_t> columna)
{
    // The old results go at once, but entrada_ stays until alLeer replaces it, so after a failed
    // read the former file can still be checked.
    modelo_.reiniciar({});
    // Equal ends make Qt show a busy bar, as the number of rows is not known yet.
    progreso_->setRange(0, 0);
    ponerOcupada(true);
    statusBar()->showMessage(QStringLiteral("Leyendo «%1»…").arg(QFileInfo(ruta).fileName()));
    // The answer cannot come before corrida_ is set: it is queued to this thread, which handles it
    // only after returning to its event loop.
    corrida_ = trabajo_.leer(ruta, hoja, columna);
}

void VentanaLotes::alLeer(
    int corrida, const std::shared_ptr<const EntradaLote> &entrada, const QString &error)
{
    if (corrida != corrida_)
        return;
    if (!entrada) {
        // 0 is free to mean "no run", since the counter starts there and is raised before a number
        // is given out.
        corrida_ = 0;
        progreso_->setRange(0, 1);
        ponerOcupada(false);
        statusBar()->clearMessage();
        emit corridaTerminada();
        // The warning comes last because it runs an event loop of its own until closed; by then
        // the buttons and corrida_ must already be settled.
        QMessageBox::warning(
            this, kTitulo, QStringLiteral("No se puede leer el fichero: %1.").arg(error));
        return;
    }
    entrada_ = entrada;
    mostrarEntrada();
    // Reading was a run of its own and has ended; the check now starts under a new number, with
    // the window still shown as busy.
    verificarEntrada();
}

void VentanaLotes::mostrarEntrada()
{
    rellenando_ = true;
    const EntradaLote &e = *entrada_;
    setWindowTitle(QFileInfo(e.ruta).fileName() + QStringLiteral(" — ") + kTitulo);
    fichero_->setText(QStringLiteral("%1: %2 filas").arg(e.ruta).arg(e.filas.size()));
    hoja_->clear();
    for (const std::string &h : e.hojas)
        hoja_->addItem(QString::fromStdString(h));
    hoja_->setCurrentIndex(static_cast<int>(e.hoja));
    // A single sheet leaves nothing to choose, and a table read as text has none.
    hoja_->setEnabled(e.libro && e.hojas.size() > 1);
    columna_->clear();
    for (std::size_t i = 0; i < e.ancho; ++i) {
        // simplified puts a header with line breaks on one line. "Especie" in the second column is
        // listed as "Especie (columna 2)", a blank header there as "Columna 2".
        const QString titulo = e.conEncabezado && i < e.encabezado.size()
            ? QString::fromStdString(e.encabezado[i]).simplified()
            : QString();
        columna_->addItem(titulo.isEmpty()
                ? QStringLiteral("Columna %1").arg(i + 1)
                : QStringLiteral("%1 (columna %2)").arg(titulo).arg(i + 1));
    }
    columna_->setCurrentIndex(static_cast<int>(e.columna));
    rellenando_ = false;
}

void VentanaLotes::verificarEntrada()
{
    if (!entrada_)
        return;
    QStringList nombres;
    nombres.reserve(static_cast<qsizetype>(entrada_->filas.size()));
    // One name per input row, empty ones included, so that row i of the model stays row i of
    // entrada_ and exportar can pair them by position.
    for (std::size_t i = 0; i < entrada_->filas.size(); ++i)
        nombres.append(QString::fromStdString(entrada_->nombre(i)));
    // The model needs the names before any result, because anadir refuses rows beyond their
    // number.
    modelo_.reiniciar(std::move(nombres));
    // The maximum is at least 1, since 0 to 0 would show a busy bar for a file without rows.
    progreso_->setRange(0, std::max(1, static_cast<int>(entrada_->filas.size())));
    progreso_->setValue(0);
    ponerOcupada(true);
    corrida_ = trabajo_.empezar(base_, entrada_);
}

void VentanaLotes::cancelar()
{
    if (corrida_ == 0)
        return;
    // The worker stops at its next look at the counter. With corrida_ at 0, blocks already on
    // their way are ignored, so the count in the message below stays true and the rows received
    // can still be exported.
    trabajo_.cancelar();
    corrida_ = 0;
    ponerOcupada(false);
    statusBar()->showMessage(QStringLiteral("Cancelado: %1 de %2 filas verificadas")
                                 .arg(modelo_.rowCount())
                                 .arg(modelo_.esperadas()));
    emit corridaTerminada();
}

void VentanaLotes::alTerminar(int corrida, const QString &error)
{
    if (corrida != corrida_)
        return;
    // Cleared before the warning, whose event loop lets the user act on the window again.
    corrida_ = 0;
    ponerOcupada(false);
    if (!error.isEmpty()) {
        statusBar()->showMessage(error);
        QMessageBox::warning(this, kTitulo, error);
    } else {
        statusBar()->showMessage(
            QStringLiteral("Terminado: %1 filas verificadas").arg(modelo_.rowCount()));
    }
    emit corridaTerminada();
}

void VentanaLotes::ponerOcupada(bool ocupada)
{
    cancelar_->setEnabled(ocupada);
    verificar_->setEnabled(!ocupada && entrada_ != nullptr);
    // Rows are enough to export, whether or not the run reached its end. This is worked out only
    // when called, so it must follow any change to the model that ends or starts a run.
    exportar_->setEnabled(!ocupada && modelo_.rowCount() > 0);
}

void VentanaLotes::actualizarConteos()
{
    QStringList partes;
    for (int i = 1; i < tipo_->count(); ++i) {
        const QString t = tipo_->itemData(i).toString();
        const qint64 n = modelo_.conteos().value(t);
        tipo_->setItemText(i, QStringLiteral("%1 (%2)").arg(t).arg(n));
        if (n > 0)
            partes << QStringLiteral("%1: %2").arg(t).arg(n);
    }
    tipo_->setItemText(0, QStringLiteral("Todos (%1)").arg(modelo_.rowCount()));
    conteos_->setText(partes.join(QStringLiteral(" · ")));
}

void VentanaLotes::mostrarRelacionados(const QModelIndex &indice)
{
    // An index that maps to no row of the model gives row -1.
    const int fila = filtro_.mapToSource(indice).row();
    if (fila < 0)
        return;
    const QString nombre = modelo_.index(fila, ModeloResultados::kNombre).data().toString();
    // "A | B" gives two names and an empty cell none, thanks to SkipEmptyParts. The texts are
    // copied before the dialog opens, as its event loop lets more results arrive meanwhile.
    const QStringList encontrados = modelo_.index(fila, ModeloResultados::kEncontrado)
                                        .data()
                                        .toString()
                                        .split(QStringLiteral(" | "), Qt::SkipEmptyParts);
    const QStringList correctos = modelo_.index(fila, ModeloResultados::kCorrectos)
                                      .data()
                                      .toString()
                                      .split(QStringLiteral(" | "), Qt::SkipEmptyParts);
    // The dialog lives on the stack and exec returns only when it is closed; the widgets added to
    // its layout are deleted with it.
    QDialog d(this);
    d.setWindowTitle(QStringLiteral("Nombres relacionados"));
    auto *v = new QVBoxLayout(&d);
    v->addWidget(new QLabel(QStringLiteral("«%1»").arg(nombre)));
    auto *lista = new QListWidget;
    lista->setAccessibleName(QStringLiteral("Nombres relacionados"));
    for (const QString &n : encontrados)
        lista->addItem(QStringLiteral("Encontrado: ") + n);
    for (const QString &n : correctos)
        lista->addItem(QStringLiteral("Nombre correcto: ") + n);
    if (lista->count() == 0)
        lista->addItem(QStringLiteral("Ningún nombre relacionado"));
    v->addWidget(lista);
    auto *botones = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(botones, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    v->addWidget(botones);
    d.resize(500, 300);
    d.exec();
}

void VentanaLotes::exportarResultados()
{
    if (!entrada_ || modelo_.rowCount() == 0)
        return;
    QString elegido;
    // completeBaseName drops only the last suffix, so "lista.v2.csv" proposes
    // "lista.v2-resultados.xlsx".
    const QString base
        = QFileInfo(entrada_->ruta).completeBaseName() + QStringLiteral("-resultados");
    const QString ruta
        = QFileDialog::getSaveFileName(this, QStringLiteral("Exportar los resultados"),
            QFileInfo(entrada_->ruta).absolutePath() + u'/' + base + QStringLiteral(".xlsx"),
            QStringLiteral("Libro de Excel (*.xlsx);;CSV (*.csv)"), &elegido);
    if (ruta.isEmpty())
        return;
    QString destino = ruta;
    // A name typed without a suffix takes it from the filter chosen: "salida" under CSV becomes
    // "salida.csv". A suffix that was typed is kept, and exportar writes CSV for any but .xlsx.
    if (QFileInfo(destino).suffix().isEmpty())
        destino += elegido.startsWith(QStringLiteral("CSV")) ? QStringLiteral(".csv")
                                                             : QStringLiteral(".xlsx");
    try {
        exportar(destino, *entrada_, modelo_.resultados());
    } catch (const verificar::ErrorLibro &e) {
        // The results stay in the model, so the user can try again with another name or folder.
        QMessageBox::warning(this, kTitulo, QString::fromStdString(e.what()));
        return;
    }
    statusBar()->showMessage(QStringLiteral("Exportado a ") + destino);
}

} // namespace lotes
