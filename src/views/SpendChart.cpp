#include "views/SpendChart.h"
