#pragma once
// ExecutaEm is part of the job service.
#include "foundation/support/tarefa.h"
