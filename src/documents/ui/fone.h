#pragma once

class QLineEdit;

// A phone box: digits with the usual "( ) -" marks, no letters; an area code
// of three digits ("041") and a number of eight or nine digits (mobiles).
// Once left, or when filled by the program, eleven or twelve digits are shown
// as "(041) 3333-4444" or "(041) 99999-4444"; anything else as typed.
void ConfiguraFone(QLineEdit *e);
