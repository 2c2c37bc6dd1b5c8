// The subcommands of the yearly cycle: zt request check FILE, zt request renew NAME and
// zt report. Each takes the arguments after its action word (report: after "report").
#pragma once

#include <string>

#include "subcommands.h"
#include "subject_rules.h"

namespace zt::tool {

int RequestCheckCommand(Arguments arguments);
int RequestRenewCommand(Arguments arguments);

// The check `request create` and `request batch` run on the request they wrote: the
// findings (none when the request keeps every rule).
std::vector<RuleFinding> CheckWrittenRequest(const std::string& path, SubjectRules rules);

// The same check, a ToolFailure after the findings on standard error when a rule is
// broken. The request is kept, and so is the container: the findings say what to mend,
// and "--no-check" accepts the request as it is.
void FailOnBrokenRules(const std::string& out, const std::string& container, SubjectRules rules);

}  // namespace zt::tool
