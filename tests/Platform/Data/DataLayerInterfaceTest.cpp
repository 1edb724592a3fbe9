// What the dataset layer keeps to itself, checked when the tests compile: the field and filter
// headers stand without the dataset's (no include cycle), and neither the rows behind a dataset
// nor the operations its fields use are reachable through a dataset's interface.
#include "Platform/Data/Field.h"
#include "Platform/Data/FieldHost.h"
#include "Platform/Data/FilterExpression.h"

#include <type_traits>

namespace {
template <class T> constexpr bool IsComplete = requires {
    sizeof(T);
};
// Checked before DataSet.h comes in, and only here: the value of IsComplete<TDataSet> is fixed
// at its first use.
static_assert(!IsComplete<TDataSet>, "Field.h, FieldHost.h and FilterExpression.h need no DataSet.h");
} // namespace

#include "Platform/Data/MemTable.h"

namespace {
template <class D>
concept ReachesStore = requires(const D& d) {
    d.Store();
};
static_assert(!ReachesStore<TDataSet>, "the rows change only through the dataset's operations");
static_assert(!ReachesStore<TMemTable>, "the rows change only through the dataset's operations");
static_assert(!std::is_convertible_v<TDataSet*, TFieldHost*>, "only a dataset's fields use its host");
static_assert(!std::is_convertible_v<TMemTable*, TFieldHost*>, "only a dataset's fields use its host");
} // namespace
