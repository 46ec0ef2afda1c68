#include "views/ActiveServicesSection.h"
