#include "frmMain.h"

#include "CargaNombres.h"
#include "Consultas.h"
#include "Creditos.h"
#include "ModKetra.h"
#include "UbicacionBase.h"
#include "VentanaAccesible.h"
#include "forms/AccessibleNameList.h"
#include "forms/Forms.h"
#include "jet/ComError.h"
#include "sql/Recordset.h"

#include <QEvent>
#include <QFont>
#include <QScreen>
#include <QWindow>

#include <cstdint>
#include <functional>
#include <utility>

using ModKetra::cnnBaseDatos;
using orv::forms::MsgBox;
using orv::forms::twipsToPixels;
using orv::forms::vbInformation;

namespace {

QFont designFont(double points, bool bold)
{
    // The window is designed in MS Sans Serif; where it is missing, a
    // sans-serif face of similar metrics stands in.
    static const bool substituted = [] {
        QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
            {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                QStringLiteral("DejaVu Sans")});
        return true;
    }();
    (void)substituted;
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSizeF(points);
    font.setWeight(bold ? QFont::Bold : QFont::Normal);
    return font;
}

// Places a control at its design position and size, given in twips.
void place(QWidget *w, double left, double top, double width, double height)
{
    w->setGeometry(
        twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
}

QLabel *makeLabel(
    QWidget *parent, const char *name, const QString &text, double points, bool blueCentred = false)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(designFont(points, true));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignTop | (blueCentred ? Qt::AlignHCenter : Qt::AlignLeft));
    if (blueCentred) {
        QPalette p = label->palette();
        p.setColor(QPalette::WindowText, QColor(0, 0, 255));
        label->setPalette(p);
    }
    return label;
}

QLineEdit *makeTextBox(QWidget *parent, const char *name)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setAccessibleName(QLatin1String(name));
    box->setFont(designFont(9.75, false));
    return box;
}

QString joinLines(const QStringList &lines)
{
    return lines.join(QLatin1Char('\r'));
}

void setCaption(QLabel *label, const QString &caption)
{
    label->setText(orv::forms::captionForDisplay(caption));
}

std::function<void(const char *)> &stageObserver()
{
    static std::function<void(const char *)> observer;
    return observer;
}

void etapa(const char *nombre)
{
    if (stageObserver())
        stageObserver()(nombre);
}

// The width of the Familia and Estatus boxes in a window `ancho` twips wide,
// whose left edge is at `izquierda` pixels: 11190 twips less than the
// window. In a window narrower than the design (a screen with no room for
// it) they keep the width they have at the design size, as far as the
// window has room for it: the name box and the list, which have a lot,
// give way first.
double anchoCajaTexto(double ancho, int izquierda)
{
    constexpr double kMargenCajas = 11190;
    constexpr double kAnchoAlDiseno = frmMain::kAnchoDiseno - kMargenCajas;
    constexpr double kMargenDerecho = 150; // as the name box's at the design size
    const double cabe = ancho - orv::forms::pixelsToTwips(izquierda) - kMargenDerecho;
    return std::max(ancho - kMargenCajas, std::min(kAnchoAlDiseno, cabe));
}

// Fills the empty name box with the listed names, where the loader keeps
// them (the box holds on to them for as long as it lists them); the rows
// are sifted on several threads as the box takes them.
void llenarCaja(orv::ComboBox *caja, const CargaNombres::Nombres &nombres)
{
    caja->KeepTexts(nombres.propietario());
    // Every row listed, as in a sound list: the box views the loader's rows
    // as they are, without a copy of its own.
    const std::uint32_t *textos = nullptr;
    std::function<std::int32_t(std::size_t)> ids;
    if (nombres.todasListadas(textos, ids)) {
        caja->AddViewedItems(orv::NameListModel::Column{nombres.bytes(), nombres.offsets()}, textos,
            nombres.filas(), std::move(ids));
        return;
    }
    caja->AddSharedItems(orv::NameListModel::Column{nombres.bytes(), nombres.offsets()},
        nombres.filas(),
        [&nombres](std::size_t desde, std::size_t hasta, orv::NameListModel::Writer &salida) {
            std::size_t n = 0;
            std::uint32_t texto = 0;
            std::int32_t id = 0;
            for (std::size_t k = desde; k < hasta; ++k)
                if (nombres.listado(k, texto, id))
                    salida.put(n++, texto, id);
            return n;
        });
}

} // namespace

frmMain::frmMain(QWidget *parent)
    : QWidget(parent)
{
    Q_INIT_RESOURCE(resources); // the icon and the credits live in this library
    // Before the name box is made: its list then shows assistive technology
    // a bounded window of names, not a million.
    orv::forms::installAccessibleNameList();
    // A frame to assistive technology, with the controls shown as children.
    VentanaAccesible::instalar("frmMain");
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(ModKetra::kTitulo);
    QIcon icon;
    icon.addFile(QStringLiteral(":/orvendal-16.png"), QSize(16, 16));
    icon.addFile(QStringLiteral(":/orvendal-32.png"), QSize(32, 32));
    setWindowIcon(icon);

    lblTitulo = makeLabel(this, "lblTitulo", ModKetra::kTitulo, 9.75, true);
    lblNombre = makeLabel(this, "lblNombre", QStringLiteral("Nombre"), 9.75);
    IdNombre = new orv::ComboBox(this);
    IdNombre->setObjectName(QStringLiteral("IdNombre"));
    IdNombre->setAccessibleName(QStringLiteral("Nombre"));
    IdNombre->setFont(designFont(9.75, false));
    lblNombre->setBuddy(IdNombre);
    lblFamilia = makeLabel(this, "lblFamilia", QStringLiteral("Familia"), 9.75);
    Familia = makeTextBox(this, "Familia");
    lblFamilia->setBuddy(Familia);
    lblEstatus = makeLabel(this, "lblEstatus", QStringLiteral("Estatus"), 9.75);
    Estatus = makeTextBox(this, "Estatus");
    lblEstatus->setBuddy(Estatus);
    Etiqueta19 = makeLabel(this, "Etiqueta19", QStringLiteral("xxxx"), 9.75);
    Etiqueta19->setVisible(false);
    lstSinonimosValidos = new QListWidget(this);
    lstSinonimosValidos->setObjectName(QStringLiteral("lstSinonimosValidos"));
    lstSinonimosValidos->setAccessibleName(QStringLiteral("Nombres relacionados"));
    lstSinonimosValidos->setFont(designFont(9.75, false));
    lstSinonimosValidos->setSortingEnabled(false);
    lstSinonimosValidos->setUniformItemSizes(
        true); // a long list is laid out without measuring each
    lblCreditos = makeLabel(this, "lblCreditos", QStringLiteral("Orvendal"), 8.25, true);

    place(lblTitulo, 0, 240, 14415, 2175);
    place(lblNombre, 120, 3120, 975, 255);
    place(IdNombre, 1200, 3120, 13095, 360);
    place(lblFamilia, 120, 3645, 975, 255);
    place(Familia, 1200, 3600, 3375, 360);
    place(lblEstatus, 120, 4125, 975, 255);
    place(Estatus, 1200, 4080, 3375, 360);
    place(Etiqueta19, 1200, 4680, 2415, 255);
    place(lstSinonimosValidos, 1200, 4920, 13095, 1020);
    place(lblCreditos, 0, 6240, 14415, 1095);

    // Tab order: the name box first, then the two text boxes and the list.
    setTabOrder(IdNombre, Familia);
    setTabOrder(Familia, Estatus);
    setTabOrder(Estatus, lstSinonimosValidos);

    resize(tamanoMinimo());
    setMinimumSize(tamanoMinimo());

    connect(IdNombre, &orv::ComboBox::Click, this, &frmMain::IdNombre_Click);
    connect(IdNombre, &orv::ComboBox::Change, this, &frmMain::IdNombre_Change);
    connect(IdNombre, &orv::ComboBox::KeyDown, this, &frmMain::IdNombre_KeyDown);
    connect(IdNombre, &orv::ComboBox::KeyPress, this, &frmMain::IdNombre_KeyPress);
}

void frmMain::setStageObserver(std::function<void(const char *)> observer)
{
    stageObserver() = std::move(observer);
}

void frmMain::Form_Load()
{
    const Creditos::Textos &c = Creditos::textos();
    setCaption(lblTitulo,
        joinLines({ModKetra::kTitulo, QString(), c.autor1, c.autor2, c.autor3, c.institucion,
            QString(), c.autor4, c.unidad4}));
    setCaption(lblCreditos,
        joinLines({QStringLiteral("Diseño"), c.disenador1, c.disenador2, c.unidadDisenadores}));

    // Tavrolin.mdb in the program's folder, unless the settings name another.
    const UbicacionBase::Base base = UbicacionBase::leer();
    if (!ModKetra::Abrir_Conexion(
            base.ruta, base.contrasena, cnnBaseDatos, QString(), base.carpeta)) {
        orv::forms::endProgram(1);
        return;
    }
    etapa("conexion");

    try {
        // Every name that has a usable ID, in the list's order.
        llenarCaja(IdNombre, CargaNombres::leer(*cnnBaseDatos, [] { etapa("consulta"); }));
    } catch (const std::exception &) {
        MsgBox(QStringLiteral("No se pudo leer la lista de nombres de la base de datos."),
            vbInformation, ModKetra::kTitulo);
        orv::forms::endProgram(1);
        return;
    }
    IdNombre->EndFill(); // the list learns of its entries before it is shown
    // Which list is loaded, and how many names it holds.
    const QString resumen = UbicacionBase::resumen(IdNombre->ListCount(), base.archivo);
    IdNombre->setToolTip(resumen);
    IdNombre->setAccessibleDescription(resumen);
    etapa("lista");
    IdNombre->setFocus();
    // The indexes are built once the window has painted (see paintEvent).
    indicePendiente = true;
}

void frmMain::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    if (!indicePendiente)
        return;
    indicePendiente = false;
    // Queued, so that they start after this paint has reached the screen:
    // the completion index first (it takes its thread before anything
    // else), then the indexes of the lookups by ID, each on a thread of its
    // own beside the window, never on the window's. A keystroke that comes
    // first is answered by a scan of the names; a lookup waits for the one
    // index it needs.
    QMetaObject::invokeMethod(
        this,
        [this] {
            IdNombre->names()->buildIndexInBackground();
            if (cnnBaseDatos->State() != 0)
                cnnBaseDatos->BuildIndexes(Consultas::ColumnasBuscadas());
        },
        Qt::QueuedConnection);
}

std::int32_t frmMain::idSeleccionado() const
{
    return IdNombre->ItemData(IdNombre->ListIndex());
}

void frmMain::limpiarConsulta()
{
    lstSinonimosValidos->clear();
    Etiqueta19->setVisible(false);
    Etiqueta19->setText(QString());
    Estatus->setText(QString());
    Familia->setText(QString());
}

// The related names are read to the end first and then given to the list
// in one insertion: one layout and one accessibility notice for the whole
// list, however long, and nothing shown of a query that fails half-way.
void frmMain::llenarRelacionados(const std::string &consulta)
{
    orv::Recordset rsRelacionados;
    rsRelacionados.Open(
        consulta, *cnnBaseDatos, orv::adOpenKeyset, orv::adLockOptimistic, orv::adCmdText);
    QStringList nombres;
    while (!rsRelacionados.Eof()) {
        const orv::Value nombre = rsRelacionados.Fields(0);
        if (!nombre.isNull())
            nombres.append(Consultas::LeerTexto(nombre));
        rsRelacionados.MoveNext();
    }
    rsRelacionados.Close();
    lstSinonimosValidos->addItems(nombres);
}

void frmMain::IdNombre_Click()
{
    if (IdNombre->ListIndex() < 0)
        return;
    try {
        orv::Recordset rsTaxa;
        if (!ModKetra::Verificar_Conexion())
            return;
        rsTaxa.Open(Consultas::Estatus(idSeleccionado()), *cnnBaseDatos, orv::adOpenKeyset,
            orv::adLockOptimistic, orv::adCmdText);
        const std::int16_t estatus
            = rsTaxa.Eof() ? 0 : Consultas::LeerEstatus(rsTaxa.Fields("Estatus"));
        rsTaxa.Close();

        lstSinonimosValidos->clear();
        Etiqueta19->setVisible(false);

        if (estatus == Consultas::kNombreCorrecto) {
            Etiqueta19->setVisible(true);
            Estatus->setText(QStringLiteral("Nombre correcto"));
            Etiqueta19->setText(QStringLiteral("Sinónimo(s)"));
            lstSinonimosValidos->setAccessibleName(Etiqueta19->text());
            llenarRelacionados(Consultas::Sinonimos(idSeleccionado()));
        } else if (estatus == Consultas::kSinonimo) {
            Etiqueta19->setVisible(true);
            Estatus->setText(QStringLiteral("Sinónimo"));
            Etiqueta19->setText(QStringLiteral("Nombre correcto"));
            lstSinonimosValidos->setAccessibleName(Etiqueta19->text());
            llenarRelacionados(Consultas::Validos(idSeleccionado()));
        } else {
            MsgBox(QStringLiteral(
                       "El nombre seleccionado no tiene estatus, por favor escoja otro nombre"),
                vbInformation, ModKetra::kTitulo);
            Estatus->setText(QString());
            Etiqueta19->setText(QString());
            lstSinonimosValidos->setAccessibleName(QStringLiteral("Nombres relacionados"));
            IdNombre->setFocus();
        }

        if (!ModKetra::Verificar_Conexion())
            return;
        rsTaxa.Open(Consultas::Familia(idSeleccionado()), *cnnBaseDatos, orv::adOpenKeyset,
            orv::adLockOptimistic, orv::adCmdText);
        Familia->setText(rsTaxa.Eof() ? QString() : Consultas::LeerTexto(rsTaxa.Fields("Familia")));
        rsTaxa.Close();
        // A screen reader reads out the result where the focus stays.
        VentanaAccesible::anunciar(IdNombre,
            VentanaAccesible::anuncio(Estatus->text(), Familia->text(), *lstSinonimosValidos));
    } catch (const std::exception &) {
        limpiarConsulta();
        MsgBox(QStringLiteral("No se pudo consultar el nombre seleccionado en la base de datos."),
            vbInformation, ModKetra::kTitulo);
    }
}

// Every change of the text, typed or set, is completed.
void frmMain::IdNombre_Change()
{
    Autocompletar_Combo(IdNombre);
}

// Completes the text with the first entry, in list order, that begins with
// it ignoring case, in the entry's own letters, and selects what was added
// (from where the caret was to the end), so that the next character typed
// replaces it. An empty text, or the first change after an erasing key,
// is left as it is and clears blnBorrando. Setting the text re-enters
// through IdNombre_Change; that nested run finds the same entry, sets the
// text it already holds (no further change) and the selection set here
// after it is the one that stays.
void frmMain::Autocompletar_Combo(orv::ComboBox *Combo)
{
    if (Combo->Text().isEmpty() || blnBorrando) {
        blnBorrando = false;
        return;
    }
    const int i = Combo->FindString(Combo->Text());
    if (i < 0)
        return;
    const int s = Combo->SelStart();
    Combo->setText(Combo->List(i));
    Combo->setSelStart(s);
    Combo->setSelLength(static_cast<int>(Combo->Text().length()) - s);
}

// Backspace and Delete over a non-empty text, with or without modifiers,
// keep the next change from being completed.
void frmMain::IdNombre_KeyDown(int KeyCode, int /*Shift*/)
{
    if ((KeyCode == orv::vbKeyBack || KeyCode == orv::vbKeyDelete) && !IdNombre->Text().isEmpty())
        blnBorrando = true;
}

// Enter closes the drop-down list; every other character opens it.
void frmMain::IdNombre_KeyPress(int KeyAscii)
{
    IdNombre->ShowDropDown(KeyAscii != orv::vbKeyReturn);
}

void frmMain::Form_Resize()
{
    if (isMinimized())
        return;
    // The smallest window is the design size, or what the screen has room
    // for when that is less; a larger one stays as it is.
    const QSize minimo = tamanoMinimo();
    if (minimumSize() != minimo)
        setMinimumSize(minimo);
    const int minW = minimo.width();
    const int minH = minimo.height();
    if (width() < minW || height() < minH)
        resize(std::max(width(), minW), std::max(height(), minH));

    const double ancho = orv::forms::pixelsToTwips(width());
    const double alto = orv::forms::pixelsToTwips(height());
    auto setWidth = [](QWidget *w, double twips) { w->resize(twipsToPixels(twips), w->height()); };
    setWidth(lblTitulo, ancho);
    setWidth(lblCreditos, ancho);
    setWidth(IdNombre, ancho - 1470);
    setWidth(Familia, anchoCajaTexto(ancho, Familia->x()));
    setWidth(Estatus, anchoCajaTexto(ancho, Estatus->x()));
    setWidth(lstSinonimosValidos, ancho - 1470);
    lstSinonimosValidos->resize(lstSinonimosValidos->width(), twipsToPixels(alto - 6360));
    lblCreditos->move(lblCreditos->x(), twipsToPixels(alto - 1140));
}

QSize frmMain::tamanoMinimo() const
{
    const QSize diseno(twipsToPixels(kAnchoDiseno), twipsToPixels(kAltoDiseno));
    const QScreen *pantalla = screen();
    if (!pantalla)
        return diseno;
    // The frame is known once the window manager has framed the window.
    const QSize marco = isWindow() ? frameGeometry().size() - geometry().size() : QSize();
    const QSize cabe = pantalla->availableGeometry().size() - marco;
    return diseno.boundedTo(cabe.expandedTo(QSize(1, 1)));
}

void frmMain::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (QWindow *ventana = windowHandle(); ventana && !pantallaConectada) {
        pantallaConectada = true;
        // On another screen the room for the window is another.
        connect(ventana, &QWindow::screenChanged, this, [this] { Form_Resize(); });
    }
    Form_Resize();
}

void frmMain::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Form_Resize();
}

void frmMain::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        Form_Resize();
}
