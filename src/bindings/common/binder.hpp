// The shared machinery of every extension module, in one include: binding of the operations,
// the error wrapper, and host I/O.
#pragma once

#include "binding.hpp"
#include "host.hpp"
#include "wrapping.hpp"
