// The information records' text fields and the shared token information.
#include "core/token_info.h"

#include <algorithm>
#include <cstring>

#include "core/token.h"
#include "ztpkcs11_store_folder.h"

namespace ztsoft::core {

void CopyPadded(CK_UTF8CHAR* field, std::size_t size, ByteView text) {
  std::fill_n(field, size, ' ');
  std::copy_n(text.begin(), std::min(size, text.size()), field);
}

void CopyPadded(CK_UTF8CHAR* field, std::size_t size, std::string_view text) {
  std::fill_n(field, size, ' ');
  std::copy_n(text.begin(), std::min(size, text.size()), field);
}

void FillBlankTokenInfo(CK_TOKEN_INFO* info) {
  std::memset(info, 0, sizeof *info);
  CopyPadded(info->label, sizeof info->label, "");
  CopyPadded(info->manufacturerID, sizeof info->manufacturerID, zt::store_folder::kTokenManufacturer);
  CopyPadded(info->model, sizeof info->model, zt::store_folder::kTokenModel);
  CopyPadded(info->serialNumber, sizeof info->serialNumber, "");
  CopyPadded(info->utcTime, sizeof info->utcTime, "");
  info->flags = CKF_RNG | CKF_LOGIN_REQUIRED;
  info->ulMaxSessionCount = CK_EFFECTIVELY_INFINITE;
  info->ulMaxRwSessionCount = CK_EFFECTIVELY_INFINITE;
  info->ulMaxPinLen = kMaxPinLength;
  info->ulMinPinLen = kMinPinLength;
  info->ulTotalPublicMemory = CK_UNAVAILABLE_INFORMATION;
  info->ulFreePublicMemory = CK_UNAVAILABLE_INFORMATION;
  info->ulTotalPrivateMemory = CK_UNAVAILABLE_INFORMATION;
  info->ulFreePrivateMemory = CK_UNAVAILABLE_INFORMATION;
  info->hardwareVersion = {0, 1};
  info->firmwareVersion = {0, 1};
}

}  // namespace ztsoft::core
