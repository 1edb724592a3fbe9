#pragma once
// Errors of the dataset layer.
//
// EDatabaseError: a misuse of a dataset or field (wrong state, unknown field, bad value, damaged
// data packet). EFilterError: a filter expression that cannot be parsed or evaluated; its message
// names the position (1-based character) where the expression went wrong.
#include "Platform/Core/Exception.h"

ORVANTA_EXCEPTION_CLASS(EDatabaseError, Exception)
ORVANTA_EXCEPTION_CLASS(EFilterError, EDatabaseError)
