#include "sim/scuttel.h"
