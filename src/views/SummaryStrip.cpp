#include "views/SummaryStrip.h"
