// An export's output file put in place by zt.
#include "export_output.h"

#include "byte_files.h"
#include "output_files.h"
#include "temporary_folder.h"
#include "translation.h"
#include "utf_text.h"

namespace zt::tool {

int32_t WriteThroughExport(const std::string& path, const std::function<int32_t(const char16_t*)>& exportCall,
                           const std::function<bool(const std::string&)>& keep) {
  OutputFile output(path);
  const TemporaryFolder folder;
  const std::string temporary = folder.File("output");
  const std::u16string widePath = Utf8ToUtf16OrUsageError(temporary, Tr("the temporary path"));
  const int32_t result = exportCall(widePath.c_str());
  if (result != 1 || (keep && !keep(temporary))) return result;
  output.Write(ReadWholeFile(temporary, Tr("the library's output")));
  output.Publish();
  return result;
}

}  // namespace zt::tool
