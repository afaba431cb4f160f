// The text module: the one home of the rules every part of the program
// applies to text.
//   Utf8.h      validating, decoding and encoding UTF-8; Windows-1252 input
//   CaseFold.h  case folding of one character
//   NameFold.h  names compared as the nomenclature codes spell them
// Needs ICU (common library) only.
#pragma once

#include "text/CaseFold.h"
#include "text/NameFold.h"
#include "text/Utf8.h"
