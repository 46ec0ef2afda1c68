#include "views/SectionHeader.h"
