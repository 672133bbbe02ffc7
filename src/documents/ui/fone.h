#pragma once

class QLineEdit;

// A phone box: digits with the usual "( ) -" marks, no letters; an area code
// of two digits (three with the trunk zero) and a number of eight digits or
// a mobile's nine. Once left, or when filled by the program, it is shown as
// Formats::FormataFone gives it; anything else as typed.
void ConfiguraFone(QLineEdit *e);
