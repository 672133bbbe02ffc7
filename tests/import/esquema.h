#pragma once
// The documents' database fixture, shared with the import tests.
#include "../documents/esquema.h"
