#include "views/HistoryBody.h"
