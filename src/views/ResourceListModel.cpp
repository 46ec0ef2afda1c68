#include "views/ResourceListModel.h"
