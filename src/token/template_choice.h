// Which attribute templates the library sends when it makes keys and certificates
// (ZTCORE_TEMPLATES): "specified", the templates the maker's module expects; "standard",
// templates that follow PKCS#11's attribute rules; "auto" (the default), the specified
// ones first and, when the module refuses them for a template reason, the standard ones
// once more. A switch made by "auto" holds for the rest of the process, per kind of
// template, so that a module is asked with a template it refused only once.
#pragma once

#include <p11-kit/pkcs11.h>

#include "runtime/function_ref.h"

namespace zt {

enum class TemplateSetting { kAuto, kSpecified, kStandard, kUnknown };
TemplateSetting TemplateSettingInForce();

// False, after a log line that names the setting (never its value), when ZTCORE_TEMPLATES
// has a value the library does not know; Init then fails with 0x8000010.
bool TemplateSettingValid();

enum class TemplateKind { kKeys, kCertificate };
enum class TemplateSet { kSpecified, kStandard };

// The results with which a module refuses a template as such (and not the operation).
bool IsTemplateRefusal(CK_RV result);

// Sends the operation with the templates the setting chooses: attempt makes one module call
// with the given set and returns its result. With "auto", a template refusal of the
// specified set runs discardRefused (which removes whatever handles the refused call wrote)
// and then the standard set; when that one succeeds, later operations of the kind send the
// standard set directly. Returns the last attempt's result.
CK_RV SendWithChosenTemplates(TemplateKind kind, FunctionRef<CK_RV(TemplateSet)> attempt,
                              FunctionRef<void()> discardRefused);

}  // namespace zt
