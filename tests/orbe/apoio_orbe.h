#pragma once

// Kept until the weighing controller follows: its tests still include the old path.
#include "support/apoio_orbe.h"
