// Access files.
#include "FileEngineTestSupport.h"
