#include "views/GroupSectionView.h"
