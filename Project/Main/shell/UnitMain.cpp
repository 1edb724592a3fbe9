#include "Project/Main/shell/UnitMain.h"
