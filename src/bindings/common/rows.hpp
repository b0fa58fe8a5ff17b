// Kept so that older includes still compile: the row helpers live in arrays.hpp.
#pragma once
#include "arrays.hpp"
