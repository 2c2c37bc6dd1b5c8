// A file an export writes (a request), made in its place as every file zt writes: the
// export writes into zt's private temporary folder, and zt moves the result to the
// name it was given (output_files.h). The name is checked and a file opened in its
// folder before the export runs, so that a name zt cannot write fails before any token
// work.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace zt::tool {

// The export's result (1 on success, when the file is in place). `keep`, when given, sees
// the written file first; when it answers false the file is not put in place (and the
// result is still 1). ToolFailure when the name cannot be written, before the export or
// after it.
int32_t WriteThroughExport(const std::string& path, const std::function<int32_t(const char16_t*)>& exportCall,
                           const std::function<bool(const std::string&)>& keep = {});

}  // namespace zt::tool
