#include "views/ResourceRowDelegate.h"
