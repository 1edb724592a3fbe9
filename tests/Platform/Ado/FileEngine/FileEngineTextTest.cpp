// Text folders.
#include "FileEngineTestSupport.h"
