// The text module: the one home of the rules every part of the program
// applies to text.
//   Utf8.h      validating, decoding and encoding UTF-8; Windows-1252 input
//   CaseFold.h  case folding of one character
//   IdentifierFold.h  table and column names compared as the engine compares them
//   NameFold.h  names compared as the nomenclature codes spell them
//   Loose.h     loose keys of labels: no accents, case or blanks
//   DisplayWidth.h  columns that text takes on a terminal
//   Escape.h    control characters escaped; cells a spreadsheet takes for formulas
// Needs ICU (common library) only.
#pragma once

#include "text/CaseFold.h"
#include "text/DisplayWidth.h"
#include "text/Escape.h"
#include "text/IdentifierFold.h"
#include "text/Loose.h"
#include "text/NameFold.h"
#include "text/Utf8.h"
