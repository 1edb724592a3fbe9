// The ODBC driver's own behaviour: connection strings, the provider profiles routed through it
// and their messages.
#include "OdbcFixture.h"
#include "Platform/Uni/Drivers/Odbc/OdbcDriver.h"

namespace {

TEST(UniOdbc, Placeholder) {}

} // namespace
