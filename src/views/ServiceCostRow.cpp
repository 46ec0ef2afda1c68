#include "views/ServiceCostRow.h"
