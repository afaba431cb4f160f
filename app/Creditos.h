// The names of the authors, their institution and the designers shown in the
// window's title and credits: deployment content, read from the resource
// creditos.txt that a deployer replaces. A missing key reads as empty.
#pragma once

#include <QString>

namespace Creditos {

struct Textos {
    QString autor1, autor2, autor3, institucion, autor4, unidad4;
    QString disenador1, disenador2, unidadDisenadores;
};

const Textos &textos();

} // namespace Creditos
