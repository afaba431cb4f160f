// The program's one window: a name box to type or pick a scientific name,
// the name's family and status, and the related names (the synonyms of a
// correct name, or the correct names of a synonym).
//
// Every handler answers one notification:
//   Form_Load           the window is about to be shown for the first time
//   Form_Resize         the window changed size or state
//   IdNombre_Click      the user selected an entry of the name box
//   IdNombre_Change     the text of the name box changed
//   IdNombre_KeyDown    a key went down in the name box
//   IdNombre_KeyPress   a key produced a character in the name box
#pragma once

#include "forms/ComboBox.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QWidget>

#include <functional>

class frmMain : public QWidget {
    Q_OBJECT

public:
    explicit frmMain(QWidget *parent = nullptr);

    // Writes the captions, opens the database beside the program and fills
    // the name box. When the database cannot be opened or its names cannot
    // be read, the user has been told and the program ends (status 1).
    void Form_Load();
    void Form_Resize();

    // Receives the name of each step of Form_Load as the step ends
    // ("conexion": the database is open; "consulta": the names query has
    // its first row; "lista": the name box holds every name), for
    // measuring the start-up. None by default.
    static void setStageObserver(std::function<void(const char *stage)> observer);

    void IdNombre_Click();
    void IdNombre_Change();
    void IdNombre_KeyDown(int KeyCode, int Shift);
    void IdNombre_KeyPress(int KeyAscii);

    // Completes the text of `Combo` with its first entry that begins with
    // it (case-insensitive) and selects the completed part.
    void Autocompletar_Combo(orv::ComboBox *Combo);

    // The controls, by their names.
    QLabel *lblTitulo;
    QLabel *lblNombre;
    orv::ComboBox *IdNombre;
    QLabel *lblFamilia;
    QLineEdit *Familia;
    QLabel *lblEstatus;
    QLineEdit *Estatus;
    QLabel *Etiqueta19;
    QListWidget *lstSinonimosValidos;
    QLabel *lblCreditos;

    // Client size of the window at design, in twips.
    static constexpr double kAnchoDiseno = 14445;
    static constexpr double kAltoDiseno = 7380;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The smallest size the window keeps: the design's client size, or the
    // available area of the window's screen less the window's frame when
    // that is smaller (a large scale factor on a small screen).
    QSize tamanoMinimo() const;
    std::int32_t idSeleccionado() const;
    void llenarRelacionados(const std::string &consulta);
    void limpiarConsulta();

    // True when the user has just erased in a non-empty name box, so the next
    // change is not completed.
    bool blnBorrando = false;
    // The names are loaded, and the indexes of the lookups and of the
    // completion are still to be built.
    bool indicePendiente = false;
    bool pantallaConectada = false;
};
