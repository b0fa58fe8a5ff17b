// Kept so that older includes still compile: the angle helpers live in numeric.hpp.
#pragma once
#include "camcore/numeric.hpp"
