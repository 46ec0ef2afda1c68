#include "views/ConfirmRow.h"
