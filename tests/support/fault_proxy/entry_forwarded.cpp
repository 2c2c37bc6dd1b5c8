// Every entry point that only forwards, expanded from the list of PKCS#11 functions. The
// ones with behaviour of their own are defined in their own entry_*.cpp files and are
// left out here by name.
#include "call_gate.h"
#include "pkcs11_function_names.h"

// NOLINTBEGIN(cppcoreguidelines-macro-usage): the selection happens while the list expands
// The entry points with behaviour of their own. ZTFAULT_ENTRY(name, ...) becomes nothing for
// them and ZTFAULT_FORWARD(name, ...) for every other function: for a name listed here,
// ZTFAULT_OWN_ENTRY_##name expands to two items whose second is ZTFAULT_SKIP, so it moves
// ZTFAULT_FORWARD into the third place that ZTFAULT_SECOND ignores.
#define ZTFAULT_OWN_ENTRY_C_GetFunctionList ZTFAULT_OWN_ENTRY  // function_list.cpp
#define ZTFAULT_OWN_ENTRY_C_GetSlotList ZTFAULT_OWN_ENTRY      // entry_slot_list.cpp
#define ZTFAULT_OWN_ENTRY_C_GetMechanismList ZTFAULT_OWN_ENTRY  // entry_mechanism_list.cpp
#define ZTFAULT_OWN_ENTRY_C_GetAttributeValue ZTFAULT_OWN_ENTRY  // entry_attribute_value.cpp
#define ZTFAULT_OWN_ENTRY_C_FindObjects ZTFAULT_OWN_ENTRY      // entry_find_objects.cpp

#define ZTFAULT_OWN_ENTRY ~, ZTFAULT_SKIP
#define ZTFAULT_SECOND(first, second, ...) second
#define ZTFAULT_CHOOSE(...) ZTFAULT_SECOND(__VA_ARGS__, ZTFAULT_FORWARD, )
#define ZTFAULT_SKIP(name, parameters, arguments)
#define ZTFAULT_ENTRY(name, parameters, arguments) \
  ZTFAULT_CHOOSE(ZTFAULT_OWN_ENTRY_##name)(name, parameters, arguments)

ZT_PKCS11_FUNCTIONS(ZTFAULT_ENTRY)
// NOLINTEND(cppcoreguidelines-macro-usage)
