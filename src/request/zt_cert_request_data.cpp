// The request data: construction from the caller's record, the kind's levels, the
// validity checks and the prefixed values.
#include "request/zt_cert_request_data.h"

#include <algorithm>
#include <string_view>

#include "runtime/error_codes.h"
#include "runtime/zt_exception.h"
#include "token/key_settings.h"

namespace zt {
namespace {

constexpr char kFillMapLabel[] = "ZtCertRequestData::FillMap_ZtException";
constexpr char kCheckValidLabel[] = "ZtCertRequestData::CheckValid_ZtException";
constexpr char kGetValueLabel[] = "ZtCertRequestData::GetValue_size_t_ZtException";

// INNLE: a legal entity's INN under the subject rules of 2021.
constexpr std::size_t kInnLeDigits = 10;

bool IsKnownKind(uint32_t kind) { return kind >= ZT_REQUEST_ORGANISATION && kind <= ZT_REQUEST_ORGANISATION_ALT; }

bool IsOrganisationKind(uint32_t kind) {
  return kind == ZT_REQUEST_ORGANISATION || kind == ZT_REQUEST_ORGANISATION_ALT;
}

bool IsInnLe(std::u16string_view value) {
  return value.size() == kInnLeDigits && std::ranges::all_of(value, [](char16_t c) { return c >= u'0' && c <= u'9'; });
}

bool IsValidLevel(int32_t level) { return level >= kLevelIncluded && level <= kLevelExcluded; }

}  // namespace

ZtCertRequestData::ZtCertRequestData(const ZtCertRequest& record) : kind_(record.kind) {
  for (const ZtFieldDescription& description : FieldDescriptions()) {
    const char16_t* text = record.*description.member;
    texts_[FieldIndex(description.field)] = (text != nullptr && text[0] != 0) ? text : nullptr;
    fieldTable_[FieldIndex(description.field)] = {description.oid, description.defaultLevel};
  }
  FillMap();
  // Under the rules of 2021 an organisation's INN is the legal entity's, INNLE.
  const SubjectRules rules = SubjectRulesInForce();
  if (rules == SubjectRules::kUnknown) ThrowFailure(LIBR_ARGUMENTS_BAD, kCheckValidLabel);
  if (rules == SubjectRules::k2021 && IsOrganisationKind(kind_))
    fieldTable_[FieldIndex(ZtRequestField::kInn)].oid = kInnLeOid;
  CheckValid();
}

void ZtCertRequestData::FillMap() {
  if (kind_ == 0) ThrowFailure(LIBR_ARGUMENTS_BAD, kFillMapLabel);
  if (!IsKnownKind(kind_)) return;
  for (const ZtKindLevels& row : KindLevels()) fieldTable_[FieldIndex(row.field)].level = LevelForKind(row, kind_);
}

void ZtCertRequestData::CheckValid() const {
  if (!IsKnownKind(kind_)) ThrowFailure(LIBR_ARGUMENTS_BAD, kFillMapLabel);
  for (const ZtFieldEntry& entry : fieldTable_) {
    if (!IsValidLevel(entry.level)) ThrowFailure(LIBR_ARGUMENTS_BAD, kCheckValidLabel);
  }
  if (EntersSubject(ZtRequestField::kEmail) && !IsUsableEmailAddress(Text(ZtRequestField::kEmail))) {
    ThrowFailure(LIBR_ARGUMENTS_BAD, kCheckValidLabel);
  }
  const ZtFieldEntry& inn = fieldTable_[FieldIndex(ZtRequestField::kInn)];
  if (inn.oid == kInnLeOid && EntersSubject(ZtRequestField::kInn) && !IsInnLe(Text(ZtRequestField::kInn))) {
    ThrowFailure(LIBR_ARGUMENTS_BAD, kCheckValidLabel);
  }
}

bool ZtCertRequestData::EntersSubject(ZtRequestField field) const {
  const ZtFieldEntry& entry = fieldTable_[FieldIndex(field)];
  return entry.oid != nullptr && (entry.level == kLevelIncluded || entry.level == kLevelOptional) && HasValue(field);
}

TrackedArray<char16_t> ZtCertRequestData::GetValue(ZtRequestField field) const {
  if (FieldIndex(field) >= kRequestFieldCount) ThrowFailure(LIBR_ARGUMENTS_BAD, kGetValueLabel);
  std::u16string_view prefix = FieldDescriptions()[FieldIndex(field)].prefix;
  std::u16string_view value = HasValue(field) ? std::u16string_view(Text(field)) : std::u16string_view();
  TrackedArray<char16_t> result = NewWideChars(prefix.size() + value.size() + 1);
  prefix.copy(result.get(), prefix.size());
  value.copy(result.get() + prefix.size(), value.size());
  return result;
}

TrackedObject<ZtCertRequestData> NewRequestData(ZtCertRequest record, const char* label) {
  return NewTracked<ZtCertRequestData>(label, record);
}

void DeleteRequestData(ZtCertRequestData* requestData) { DeleteTracked(requestData); }

bool IsUsableEmailAddress(const char16_t* address) {
  if (address == nullptr) return false;
  std::u16string_view text(address);
  if (text.empty() || text.size() > kMaxEmailAddressLength) return false;
  auto printableWithoutComma = [](char16_t unit) { return unit > u' ' && unit <= u'~' && unit != u','; };
  return std::ranges::all_of(text, printableWithoutComma) && text.find(u'@') != std::u16string_view::npos;
}

}  // namespace zt
