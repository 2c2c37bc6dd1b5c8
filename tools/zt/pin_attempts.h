// What zt adds to a wrong-PIN failure: that the default PIN was tried when none was
// given, and the tries left when the token's flags say they are few. The PIN reading
// notes which PIN it handed out; the failure line asks the token afterwards.
#pragma once

#include <cstdint>
#include <string>

namespace zt::tool {

enum class PinRole { kUser, kSecurityOfficer };

// The PIN about to be presented: whose, and whether it is the default (none was given).
void NotePinUse(PinRole role, bool isDefault);

// For CKR_PIN_INCORRECT: the sentences above, read from the chosen token of the
// configured module (ZTCORE_MODULE, ZTCORE_TOKEN); "" for any other code or when nothing
// is known.
std::string PinFailureDetail(uint32_t code);

}  // namespace zt::tool
