#include "Crypt.h"

// Implemented with the framework core.
