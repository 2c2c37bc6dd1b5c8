// A ZtCertRequest with the texts it points at: they live as long as this object.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "request_fields.h"
#include "ztcore.h"

namespace zt::tool {

class RequestRecord {
 public:
  RequestRecord(uint32_t kind, std::u16string containerName) : containerName_(std::move(containerName)) {
    record_.kind = kind;
    record_.containerName = containerName_.c_str();
  }
  RequestRecord(const RequestRecord&) = delete;
  RequestRecord& operator=(const RequestRecord&) = delete;

  void Set(const RequestField& field, std::u16string value) {
    auto& stored = texts_[field.name];
    stored = std::move(value);
    record_.*field.member = stored.c_str();
  }
  const ZtCertRequest* Record() const { return &record_; }

 private:
  std::u16string containerName_;
  std::map<std::string_view, std::u16string> texts_;  // node-based: pointers stay valid
  ZtCertRequest record_{};
};

}  // namespace zt::tool
