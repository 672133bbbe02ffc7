#pragma once
#include "shell/atualizacao.h"

class QWidget;

// The program update with its progress window ("Cancelar" stops it). After
// a successful swap the program ends, so that the user starts the new one.
TResultadoAtualizacao AtualizaSistema(QWidget *pai, TAmbienteAtualizacao amb = {});
